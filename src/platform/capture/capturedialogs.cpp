/*
 * Builds three modal dialogs over a VideoCapture. The input and format pages share one list dialog
 * that returns the chosen row or -1. The properties page applies each slider to the device while
 * it moves, and on Cancel writes back the values read when it opened.
 */
#include "platform/capture/capturedialogs.h"

#include "platform/capture/videocapture.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace platform::capture {

namespace {

// The buttons carry object names so they can be found by name; accepted and rejected close the
// dialog as accept and reject.
QDialogButtonBox *okCancel(QDialog &dialog, const DialogTexts &texts)
{
    auto *box = new QDialogButtonBox(&dialog);
    box->setObjectName(QStringLiteral("buttons"));
    auto *ok = box->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = box->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return box;
}

// A list of choices with the current one selected; the row chosen on OK, or -1.
int chooseFromList(QWidget *parent, const DialogTexts &texts, const char *name, const QStringList &items, int current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(name) + QStringLiteral("Dialog"));
    dialog.setWindowTitle(texts.title);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    // A current of -1 leaves no row selected.
    list->setCurrentRow(current);
    // A double-click accepts just as OK does.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto *root = new QVBoxLayout(&dialog);
    root->addWidget(list);
    root->addWidget(okCancel(dialog, texts));
    dialog.resize(360, 320);
    // Cancel or closing the window gives -1. OK with no row selected also gives -1, because
    // currentRow is then -1.
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return list->currentRow();
}

} // namespace

bool showInputSourceDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts)
{
    const QList<VideoInput> inputs = capture.inputs();
    QStringList names;
    int current = 0;
    const int currentIndex = capture.currentInput();
    for (const VideoInput &in : inputs) {
        // current is a position in the list, not the input's index. With inputs of index 3 and 5
        // and input 5 current, current is 1. If no input matches, the first row stays preselected.
        if (in.index == currentIndex)
            current = int(names.size());
        names << in.name;
    }
    const int row = chooseFromList(parent, texts, "lstInputs", names, inputs.isEmpty() ? -1 : current);
    // The row is checked against the list, and the result is false too when selectInput fails.
    return row >= 0 && row < inputs.size() && capture.selectInput(inputs.at(row).index);
}

bool showVideoFormatDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts)
{
    const QList<VideoMode> modes = capture.modes();
    QStringList names;
    for (const VideoMode &m : modes)
        names << m.text();
    // When the current mode is not among the modes, indexOf gives -1 and no row is preselected.
    const int row = chooseFromList(parent, texts, "lstFormats", names, int(modes.indexOf(capture.mode())));
    if (row < 0 || row >= modes.size())
        return false;
    // setMode's outcome is not checked: any chosen row gives true.
    capture.setMode(modes.at(row));
    return true;
}

bool showVideoPropertiesDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts)
{
    const QList<VideoControl> controls = capture.controls();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("videoPropertiesDialog"));
    dialog.setWindowTitle(texts.title);
    auto *form = new QFormLayout;
    QList<QSlider *> sliders;
    for (const VideoControl &c : controls) {
        auto *slider = new QSlider(Qt::Horizontal, &dialog);
        slider->setObjectName(QStringLiteral("sld_") + QString::fromLatin1(c.id));
        slider->setRange(c.minimum, c.maximum);
        slider->setSingleStep(c.step);
        // The page step is a tenth of the range but never less than one step. A range of 0 to 255
        // with a step of 1 gives 25.
        slider->setPageStep(qMax(c.step, (c.maximum - c.minimum) / 10));
        slider->setValue(c.value);
        slider->setMinimumWidth(220);
        auto *value = new QLabel(QString::number(c.value), &dialog);
        value->setMinimumWidth(40);
        // The id is copied into the lambda because c is a loop reference. capture is held by
        // reference, which holds because the dialog lives only inside this call.
        const QByteArray id = c.id;
        QObject::connect(slider, &QSlider::valueChanged, &dialog, [&capture, id, value](int v) {
            value->setNum(v);
            capture.setControl(id, v); // applied live
        });
        auto *row = new QHBoxLayout;
        row->addWidget(slider, 1);
        row->addWidget(value);
        form->addRow(c.name, row);
        sliders << slider;
    }
    if (controls.isEmpty())
        form->addRow(new QLabel(QStringLiteral("-"), &dialog));
    auto *reset = new QPushButton(texts.defaults, &dialog);
    reset->setObjectName(QStringLiteral("btnDefault"));
    reset->setEnabled(!controls.isEmpty());
    // sliders and controls share their order, one slider per control, so index i matches. Each
    // setValue that changes a slider fires valueChanged, and so setControl.
    QObject::connect(reset, &QPushButton::clicked, &dialog, [&] {
        for (int i = 0; i < controls.size(); ++i)
            sliders.at(i)->setValue(controls.at(i).defaultValue);
    });
    auto *root = new QVBoxLayout(&dialog);
    root->addLayout(form);
    root->addWidget(reset, 0, Qt::AlignLeft);
    root->addWidget(okCancel(dialog, texts));
    // OK keeps the values already applied while the sliders moved.
    if (dialog.exec() == QDialog::Accepted)
        return true;
    // Cancel writes back each control's value read at the start, undoing the live changes.
    for (const VideoControl &c : controls)
        capture.setControl(c.id, c.value);
    return false;
}

} // namespace platform::capture
