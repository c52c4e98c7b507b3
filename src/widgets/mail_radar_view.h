#pragma once

#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AiAssistantController;
class MailRadarController;
class OrvuPullToRefresh;
namespace mail_radar_view {
class LazyColumn;
struct ItemMetrics;
} // namespace mail_radar_view
struct OrvuThemeExtension;

// The received time as the radar lists it: campus wall clock, "MM-dd HH:mm".
[[nodiscard]] QString mailRadarReceivedAtText(const MailRadarTime& time);

// The colour of an item's accent bar, list icon and priority badge. Pending counts only for the
// accent bar of a card.
[[nodiscard]] QColor mailRadarItemColor(const OrvuThemeExtension& theme, const MailRadarItem& item, bool forAccent);

enum class MailRadarSectionForm { cards, collapsedList };

// One of the radar's seven sections with the visible items it holds (an item may sit in several).
struct MailRadarSection {
    QString title;
    MailRadarSectionForm form = MailRadarSectionForm::cards;
    char32_t icon = 0;
    QList<MailRadarItem> items;
};

// The sections that hold at least one item, in display order.
[[nodiscard]] QList<MailRadarSection> mailRadarSections(const QList<MailRadarItem>& visible);

// What the status block's lines are made of, read from the controller once per build.
struct MailRadarStatusFacts {
    bool scanning = false;
    bool retryRound = false;
    bool enabled = false;
    bool providerPaused = false;
    qint64 inboxTotal = 0;
    int foundCount = 0;
    int queueSize = 0;
    int firstRoundChecked = 0;
    int waitingRetry = 0;
    int lookbackDays = 90;
    int visible = 0;
    int analyzed = 0;
    int pending = 0;
    int activeAnalyses = 0;
    std::optional<QString> currentSubject;
    std::optional<QString> errorText;

    [[nodiscard]] static MailRadarStatusFacts of(const MailRadarController& controller, int visible);
};

enum class MailRadarLineTone { secondary, tertiary, danger };

struct MailRadarStatusLine {
    QString text;
    MailRadarLineTone tone = MailRadarLineTone::secondary;
    int maxLines = 0; // 0: as many as the width needs
    bool operator==(const MailRadarStatusLine&) const = default;
};

// Up to three lines, top to bottom.
[[nodiscard]] QList<MailRadarStatusLine> mailRadarStatusLines(const MailRadarStatusFacts& facts);

// The mail radar screen in place of the message list: loading, the consent block before consent,
// then the status block, the memory candidates and the analysed mail in seven sections. It owns no
// radar data: every notification of the controller rebuilds it (on the next turn of the event loop).
// It binds no keys.
class MailRadarView : public QWidget {
    Q_OBJECT
public:
    using OpenMessage = std::function<void(const MailRadarItem&)>;
    using Reply = std::function<void(const MailMessageDetail&)>;

    MailRadarView(MailRadarController* controller, AiAssistantController* assistant, OpenMessage onOpenMessage,
        Reply onReply, QWidget* parent = nullptr);
    ~MailRadarView() override;

    [[nodiscard]] MailRadarController* controller() const;
    [[nodiscard]] AiAssistantController* assistantController() const;
    [[nodiscard]] const OpenMessage& onOpenMessage() const { return _onOpenMessage; }
    [[nodiscard]] const Reply& onReply() const { return _onReply; }

    // Builds the view from the controller's state now.
    void rebuild();
    [[nodiscard]] OrvuPullToRefresh* pullToRefresh() const { return _pull; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Shown { nothing, loading, consent, list };

    void _scheduleRebuild();
    void _show(Shown shown, QWidget* widget);
    [[nodiscard]] QWidget* _buildLoading();
    [[nodiscard]] QWidget* _buildConsent();
    void _buildList();
    [[nodiscard]] QWidget* _buildStatus(QWidget* parent, const QList<MailRadarItem>& visible);
    [[nodiscard]] QWidget* _rangeSelector(QWidget* parent, bool compact);
    [[nodiscard]] QWidget* _buildMemoryCandidates(QWidget* parent);
    [[nodiscard]] QWidget* _buildCardSection(QWidget* parent, const MailRadarSection& section);
    [[nodiscard]] QWidget* _buildCollapsedSection(QWidget* parent, const MailRadarSection& section);
    // A row of a lazily built list: estimated until built, then remembered as measured.
    void _addLazyRow(mail_radar_view::LazyColumn* column, QString key, std::shared_ptr<const MailRadarItem> item,
        std::function<int(int)> estimate);
    [[nodiscard]] QWidget* _itemCard(QWidget* parent, const MailRadarItem& item);
    [[nodiscard]] QWidget* _itemTile(QWidget* parent, const MailRadarItem& item);
    [[nodiscard]] QWidget* _buildRow(QWidget* parent, const QString& key, const MailRadarItem& item);
    void _showSettingsMenu(QWidget* anchor);
    void _openItem(const MailRadarItem& item);
    [[nodiscard]] QCoro::Task<> _confirmRevokeConsent();
    [[nodiscard]] QCoro::Task<> _saveMemoryCandidate(
        MailRadarItem item, AssistantMemorySuggestion suggestion, bool editing);
    [[nodiscard]] QCoro::Task<> _refresh();

    QPointer<MailRadarController> _controller;
    QPointer<AiAssistantController> _assistant;
    OpenMessage _onOpenMessage;
    Reply _onReply;

    QVBoxLayout* _root;
    Shown _shown = Shown::nothing;
    QPointer<QWidget> _current;
    QScrollArea* _scroll = nullptr;
    OrvuPullToRefresh* _pull = nullptr;
    QSet<QString> _savingCandidates; // item key and suggestion content of saves under way
    QSet<QString> _expandedSections;
    struct MeasuredHeight {
        MailRadarItem item;
        int width = 0;
        int height = 0;
    };
    // By form and item key, so a card scrolled away and back keeps its height.
    QHash<QString, MeasuredHeight> _heights;
    std::shared_ptr<const mail_radar_view::ItemMetrics> _metrics;
    bool _rebuildPending = false;
    bool _dirtyWhileHidden = false;
};

} // namespace orvu
