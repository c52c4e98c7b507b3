#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvu {

class AssistantResourceLibraryController;

// Hands the resource library to every page below the widget it is installed on (the root installs
// it on the navigator below the app-lock gate).
class AssistantResourceLibraryScope : public QObject {
    Q_OBJECT
public:
    // Attaches a scope to host, or points the one already there at another library.
    static AssistantResourceLibraryScope* install(QWidget* host, AssistantResourceLibraryController* library);

    // The nearest library above the context, or none.
    [[nodiscard]] static AssistantResourceLibraryController* maybeOf(const QWidget* context);
    // The same, and onChanged runs (in the dependant's context) whenever that library notifies or a
    // scope is installed or changed, so the dependant rebuilds and looks again. A later call for the
    // same dependant replaces the earlier one.
    static AssistantResourceLibraryController* maybeOf(
        const QWidget* context, QObject* dependant, std::function<void()> onChanged);

    [[nodiscard]] AssistantResourceLibraryController* library() const { return _library; }

Q_SIGNALS:
    void changed();

private:
    AssistantResourceLibraryScope(QWidget* host, AssistantResourceLibraryController* library);
    [[nodiscard]] static AssistantResourceLibraryScope* nearest(const QWidget* context);

    QPointer<AssistantResourceLibraryController> _library;
};

} // namespace orvu
