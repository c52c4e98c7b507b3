#pragma once

#include "pages/home/home_study_history.h"
#include "theme/orvu_theme_extension.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace orvu {

// The expanded window's study panel (key "home-study-mode-panel"), in the monochrome tokens:
// the count of recent study documents, the recent documents and the latest activity.
class HomeStudyModePanel : public QWidget {
    Q_OBJECT
public:
    using OpenDocument = std::function<void(const AssistantStudyDocument&)>;

    explicit HomeStudyModePanel(OpenDocument openDocument, QWidget* parent = nullptr);

    // `textScale` is clamped to 1..2.
    void setHistory(const QList<HomeStudyConversation>& history, Instant now, double textScale = 1.0);
    [[nodiscard]] const OrvuThemeExtension& tokens() const { return _tokens; }
    [[nodiscard]] static int heightFor(double textScale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _rebuild();

    OpenDocument _openDocument;
    QList<HomeStudyConversation> _history;
    Instant _now;
    double _scale = 1.0;
    OrvuThemeExtension _tokens;
    bool _rebuildQueued = false;
};

} // namespace orvu
