#pragma once
// Program-wide input rules, installed once on the application (by the application object and by
// the first data-aware control, whichever comes first):
// - a button that does not take the focus (tool bars, navigators), a shortcut or an accelerator
//   first hands what is typed in the focused data-aware control to its field, as leaving the
//   control would; otherwise a date still being typed is missing from the Save it presses;
// - drop-downs, spin boxes and date-time boxes take the mouse wheel only while they have the
//   focus; otherwise the wheel scrolls the area around them, so that scrolling a sheet never
//   changes a value on the way.

namespace platform::widgets {

void installInputGuard();

// Hands the focused data-aware control's pending text to its field; nothing when none.
void commitFocusedEdit();

} // namespace platform::widgets
