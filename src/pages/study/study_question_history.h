#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvu {

// The earlier question conversations of a document, in the assistant pane.
class StudyQuestionHistory : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString title;
        QString time; // relative to now
        bool selected = false;
    };
    struct Handlers {
        std::function<void()> back;
        std::function<void()> startNew;
        std::function<void(const QString& id)> select;
    };

    StudyQuestionHistory(QList<Row> rows, Handlers handlers, QWidget* parent = nullptr);

private:
    Handlers _handlers;
};

} // namespace orvu
