#pragma once

#include "models/campus/official_teacher_profile.h"
#include "pages/campus/campus_directory_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class PageTopBar;

// One teacher's official profile: identity with contact chips and link groups, research and
// education, the profile's sections, and below them the teacher's reviews.
class OfficialTeacherDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 1120;
    static constexpr int kWideIdentity = 560;

    OfficialTeacherDetailPage(AppSessionController* session, OfficialTeacherProfile profile,
        DirectoryComposeCallback onComposeEmail, QWidget* parent = nullptr);

    [[nodiscard]] const OfficialTeacherProfile& profile() const { return _profile; }
    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    // Where the reviews section sits, under the profile.
    [[nodiscard]] QWidget* reviewsSlot() const { return _reviewsSlot; }
    [[nodiscard]] bool isIdentityWide() const { return _wide; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildIdentity();
    QWidget* _linkGroup(const QString& label, const QList<OfficialTeacherLink>& links);

    QPointer<AppSessionController> _session;
    OfficialTeacherProfile _profile;
    DirectoryComposeCallback _compose;
    PageTopBar* _topBar;
    QScrollArea* _scroll;
    QWidget* _identityHolder = nullptr;
    QWidget* _identity = nullptr;
    QWidget* _reviewsSlot = nullptr;
    bool _wide = false;
};

// Finds the one teacher of that name and shows the detail page until it is closed. True when the
// page was shown; otherwise a toast says why (several matches, none, or a failed search).
[[nodiscard]] QCoro::Task<bool> openOfficialTeacherByName(
    QWidget* context, AppSessionController* session, QString name);

// University https pages open in the official web page, other https pages in the browser; any
// other link does nothing.
[[nodiscard]] QCoro::Task<> openTeacherLink(QWidget* context, AppSessionController* session, OfficialTeacherLink link);

} // namespace orvu
