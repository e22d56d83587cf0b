#pragma once
// The program's application object. Its event delivery is the general error handler: an
// exception that escapes an event handler or a slot is logged, shown in an error box with its
// message, and the program goes on with the next event.

#include <QApplication>

#include <exception>

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Logs the exception (LogException) and shows its message in an error box through the
    // context's dialog service. E is null for an exception that is no std::exception.
    static void HandleException(const std::exception *E, const QString &AContext);
};
