#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "models/assistant/assistant_context_payload.h"
#include "models/campus/campus_place.h"
#include "models/campus/campus_user_place.h"
#include "models/web/web_session_snapshot.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QShowEvent;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace orvu {

class NativeMirrorWebView;
class NativeMirrorWebViewController;
class OrvuIconButton;
class OrvuSurfaceCard;
class AssistantContextCoordinator;
class AssistantContextRegistration;
class PageTopBar;
class SharedPreferencesCampusUserPlaceStore;

struct CampusNavigationPageOptions {
    // The store's preferences; none: the process-wide ones.
    std::function<std::shared_ptr<Preferences>()> preferences {};
    std::shared_ptr<Clock> clock {}; // none: the system clock
};

// "校园导航": the built-in campus places found by code, name, alias or room, the makers' campus
// map in the web view driven through its page script, and the user's own marked places.
class CampusNavigationPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOfficialQueryPrefix = QStringLiteral("澄川联合学院");
    static constexpr int kMaxContentWidth = 1280;

    CampusNavigationPage(
        QString initialQuery, QString owner, CampusNavigationPageOptions options = {}, QWidget* parent = nullptr);
    ~CampusNavigationPage() override;

    [[nodiscard]] const QString& owner() const { return _owner; }
    [[nodiscard]] const CampusPlace& selectedPlace() const { return _selectedPlace; }
    [[nodiscard]] const std::optional<CampusUserPlace>& selectedUserPlace() const { return _selectedUserPlace; }
    [[nodiscard]] const QList<CampusUserPlace>& userPlaces() const { return _userPlaces; }
    [[nodiscard]] bool isLoadingUserPlaces() const { return _isLoadingUserPlaces; }
    [[nodiscard]] bool isAddingUserPlace() const { return _isAddingUserPlace; }
    [[nodiscard]] bool isMapReady() const { return _isMapReady; }
    [[nodiscard]] const QString& query() const { return _query; }
    [[nodiscard]] const QString& mapOrigin() const { return _mapOrigin; }
    [[nodiscard]] const QString& mapUrl() const { return _mapUrl; }
    [[nodiscard]] bool isWide() const { return _wide; }
    [[nodiscard]] NativeMirrorWebView* webView() const { return _webView; }
    [[nodiscard]] NativeMirrorWebViewController* webController() const { return _controller; }
    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }

    // The built-in results for the current query, and the user places that match it (at most 12).
    [[nodiscard]] QList<CampusPlace> placeResults() const { return CampusPlace::search(_query); }
    [[nodiscard]] QList<CampusUserPlace> userPlaceResults() const;

    // What the assistant hears of this page: the place shown, or "我的地点" for an own place.
    [[nodiscard]] AssistantCurrentPageContext assistantPageContext() const;

    // What the map page is told: "officialQuery", "selectedUserId", "userPlaces".
    [[nodiscard]] Json mapState() const;
    // The two scripts sent to the map page.
    [[nodiscard]] QString mapStateScript() const;
    [[nodiscard]] static QString markModeScript(bool on);

    void selectPlace(const CampusPlace& place);
    void selectUserPlace(const CampusUserPlace& place);
    void toggleAddingUserPlace();
    // A navigation the view refused: the map page's callbacks arrive this way. Acted on only while
    // the view shows the map's own origin; anything malformed is ignored.
    void handleMapNavigation(const QString& url);
    // Sends the whole state again (the map card's reset).
    void syncMapState();
    void openOfficialMap();

Q_SIGNALS:
    void stateChanged();
    // Each script sent to the map page (for tests and diagnostics).
    void scriptSent(const QString& script);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _loadUserPlaces();
    QCoro::Task<> _handleMapTap(double longitude, double latitude);
    QCoro::Task<> _editUserPlace(CampusUserPlace place);
    QCoro::Task<> _confirmDeleteUserPlace(CampusUserPlace place);
    QCoro::Task<> _persistUserPlaces(
        QList<CampusUserPlace> list, QString message, std::optional<CampusUserPlace> selected);
    void _setMapMarkMode(bool on);
    void _evaluate(const QString& script);
    [[nodiscard]] bool _showsMapOrigin() const;

    void _registerWithAssistant();
    void _changed();
    void _arrange();
    void _rebuildResults();
    void _rebuildPlaceCard();
    void _updateMapCard();
    void _sizeMap();

    QString _owner;
    std::shared_ptr<Clock> _clock;
    std::unique_ptr<SharedPreferencesCampusUserPlaceStore> _userPlaceStore;
    QString _mapOrigin;
    QString _mapUrl;
    std::shared_ptr<const WebSessionSnapshot> _mapSession;
    bool _mapUnavailable = false;

    CampusPlace _selectedPlace;
    std::optional<CampusUserPlace> _selectedUserPlace;
    QList<CampusUserPlace> _userPlaces;
    bool _isLoadingUserPlaces = true;
    bool _isAddingUserPlace = false;
    bool _isMapReady = false;
    QString _query;
    bool _wide = false;
    bool _arranged = false;

    PageTopBar* _topBar;
    NativeMirrorWebViewController* _controller;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QGridLayout* _grid = nullptr;
    QLineEdit* _search = nullptr;
    OrvuIconButton* _clear = nullptr;
    QWidget* _placeResults = nullptr;
    QWidget* _userResults = nullptr;
    QWidget* _placeCardHolder = nullptr;
    OrvuSurfaceCard* _mapCard = nullptr;
    QPushButton* _markButton = nullptr;
    OrvuIconButton* _resetButton = nullptr;
    NativeMirrorWebView* _webView = nullptr;
    QPointer<AssistantContextCoordinator> _assistantCoordinator;
    std::unique_ptr<AssistantContextRegistration> _assistantRegistration;
};

} // namespace orvu
