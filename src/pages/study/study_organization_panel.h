#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvu {

class OrvuText;
class OrvuProgressRing;
class StudyResizeDivider;

// Under a document's viewer: "本页整理" of the current page, its settings and the button that
// (re)organises the page; the text is drawn by the safe renderer.
class StudyOrganizationPanel : public QWidget {
    Q_OBJECT
public:
    struct State {
        std::optional<QString> pageLabel;
        QString text; // empty: not organised yet
        std::optional<QString> error;
        bool organizing = false;
        bool sending = false;
        double height = 196;
    };
    struct Handlers {
        std::function<void()> organize;
        std::function<void()> editPrompt;
        std::function<void(double)> resize;
    };

    explicit StudyOrganizationPanel(Handlers handlers, QWidget* parent = nullptr);

    void apply(const State& state);
    [[nodiscard]] QPushButton* organizeButton() const { return _organize; }
    [[nodiscard]] QPushButton* settingsButton() const { return _settings; }
    [[nodiscard]] QString bodyText() const;
    [[nodiscard]] QWidget* box() const { return _box; }

private:
    Handlers _handlers;
    QWidget* _box;
    OrvuText* _pageLabel;
    QPushButton* _settings;
    QPushButton* _organize;
    OrvuProgressRing* _ring;
    QScrollArea* _scroll;
    QVBoxLayout* _bodyLayout;
    QPointer<QWidget> _body;
    std::optional<State> _shown;
};

} // namespace orvu
