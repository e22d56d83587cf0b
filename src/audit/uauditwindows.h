#pragma once
// The launcher window of the audit trail.

void RegisterAuditWindows();
