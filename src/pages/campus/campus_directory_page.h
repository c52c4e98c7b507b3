/*
 * Declares a page widget that loads organisations, lets the user browse them by category or search
 * by text, and shows its progress through read-only accessors. Two kinds of progress are kept
 * apart: _state describes the page as a whole, while _loading belongs to the teacher search alone.
 * Loading and searching are coroutines, so the page can be resized, retyped into or destroyed
 * while one is suspended. The members therefore include a search generation, a liveness object and
 * guarded pointers. Layout follows _twoPane, and the drawn opacity and shift are kept as plain
 * numbers beside their animations.
 */
#pragma once

#include "core/liveness.h"
#include "models/campus/campus_directory_organization.h"
#include "pages/campus/campus_directory_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace orvu {

class AppSessionController;
class CampusDirectoryOrganizationView;
class OrvuIconButton;
class PageTopBar;
class RemoteCampusDirectoryService;

// "政教信息": the university's organisations by category, with a search over organisations and
// teachers as the user types. Two panes from 900 wide, one below.
class CampusDirectoryPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoPaneWidth = 900;
    static constexpr int kMasterPaneWidth = 344;
    static constexpr int kDebounceMs = 250;
    static constexpr double kDimmedOpacity = 0.34;
    static constexpr double kDimmedShift = 0.018;
    static constexpr int kOpacityMs = 180;
    static constexpr int kShiftMs = 220;
    static constexpr int kWidthMs = 220;

    enum class State { loading, failed, ready };

    // The service is the page's own unless one is given (tests).
    explicit CampusDirectoryPage(AppSessionController* session,
        std::shared_ptr<RemoteCampusDirectoryService> service = {}, QWidget* parent = nullptr);
    ~CampusDirectoryPage() override;

    [[nodiscard]] State state() const { return _state; }
    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }
    // Can return null: the field, shell, clear button and content all start as null pointers, so a
    // caller should not assume they exist in every state.
    [[nodiscard]] QLineEdit* searchField() const { return _field; }
    [[nodiscard]] QWidget* searchShell() const { return _shell; }
    [[nodiscard]] OrvuIconButton* clearButton() const { return _clear; }
    [[nodiscard]] QWidget* content() const { return _content; }
    // Spaces alone do not count as a search: a query of three blanks trims to nothing and gives
    // false.
    [[nodiscard]] bool isSearching() const { return !_query.trimmed().isEmpty(); }
    [[nodiscard]] bool isDimmed() const;
    [[nodiscard]] bool isTeacherSearchLoading() const { return _loading; }
    // Refers to the page's own list, so copy it if it must outlive the page or stay unchanged
    // through the next search.
    [[nodiscard]] const QList<OfficialTeacherProfile>& teacherResults() const { return _teacherResults; }
    [[nodiscard]] CampusDirectoryCategory selectedCategory() const { return _category; }
    [[nodiscard]] std::optional<QString> selectedOrganizationId() const { return _selectedId; }
    [[nodiscard]] bool isTwoPane() const { return _twoPane; }
    [[nodiscard]] QAbstractButton* categorySegment(CampusDirectoryCategory category) const;
    // The content's opacity and downward shift as drawn now.
    [[nodiscard]] double contentOpacity() const { return _opacityNow; }
    [[nodiscard]] int contentShift() const;
    [[nodiscard]] int searchShellTargetWidth() const;

    void selectCategory(CampusDirectoryCategory category);

Q_SIGNALS:
    void bodyChanged();
    void resultsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<> _loadOrganizations();
    // The query is taken by value because a coroutine copies its parameters into its frame. A
    // reference could dangle once the call suspends and the caller's string is gone. The
    // generation is likewise fixed at the call, so it can be compared with _generation afterwards.
    [[nodiscard]] QCoro::Task<> _searchTeachers(QString query, int generation);
    void _showLoading();
    void _showFailure(const QString& message);
    void _showReady();
    void _setBody(QWidget* body);
    QWidget* _buildSearchTopbar(QWidget* parent);
    void _onSearchChanged(const QString& text);
    void _handleSearchFocusChanged();
    void _applyShellWidth(bool animate);
    void _applyDimming(bool animate);
    void _placeContent();
    void _rebuildBrowse();
    void _rebuildResults();
    void _showContentMode();
    QWidget* _categorySelector(QWidget* parent);
    void _applyThemeColors();
    QWidget* _organizationList(const QList<CampusDirectoryOrganization>& organizations, QWidget* parent);
    void _openOrganization(const CampusDirectoryOrganization& organization);
    void _openComposeEmail(QWidget* context, const QString& address);
    [[nodiscard]] QList<CampusDirectoryOrganization> _organizationsOf(CampusDirectoryCategory category) const;
    [[nodiscard]] DirectoryComposeCallback _composeCallback();

    // Becomes null by itself when the session is destroyed, so test it before use, above all after
    // a suspension.
    QPointer<AppSessionController> _session;
    std::shared_ptr<RemoteCampusDirectoryService> _service;
    bool _started = false;
    State _state = State::loading;
    QList<CampusDirectoryOrganization> _organizations;
    CampusDirectoryCategory _category = CampusDirectoryCategory::college;
    // An empty optional means that nothing is selected, which is distinct from an organisation
    // whose id is an empty string.
    std::optional<QString> _selectedId;
    QList<OfficialTeacherProfile> _teacherResults;
    // Has no default value, like _topBar and _bodyHolder, so the constructor must set all three
    // before anything reads them.
    QTimer* _debounce;
    int _generation = 0;
    bool _loading = false;
    QString _query;
    bool _twoPane = false;

    PageTopBar* _topBar;
    QWidget* _bodyHolder;
    QWidget* _body = nullptr;
    QWidget* _shell = nullptr;
    // Guarded, unlike the plain widget pointers around it: it turns null when the widget is
    // deleted.
    QPointer<QWidget> _categories;
    QLineEdit* _field = nullptr;
    OrvuIconButton* _clear = nullptr;
    QWidget* _contentHolder = nullptr;
    QWidget* _content = nullptr;
    QStackedWidget* _modes = nullptr;
    QWidget* _browse = nullptr;
    QWidget* _results = nullptr;
    // Room for exactly three segments, so a further category would need a larger array.
    QAbstractButton* _segments[3] = { nullptr, nullptr, nullptr };
    QGraphicsOpacityEffect* _opacity = nullptr;
    QVariantAnimation* _opacityAnimation = nullptr;
    QVariantAnimation* _shiftAnimation = nullptr;
    QVariantAnimation* _widthAnimation = nullptr;
    // Starts at rest, fully opaque with no shift. contentOpacity() reads this number and not the
    // effect, so it is valid even while _opacity is null.
    double _opacityNow = 1.0;
    double _shiftNow = 0.0;
    // Members are destroyed in reverse order, so being declared last makes this the first to go,
    // while the others still exist. Keep new members above it.
    Liveness _alive;
};

} // namespace orvu
