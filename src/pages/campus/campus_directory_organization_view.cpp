/*
 * Builds the detail view of one organisation as a scrolling column of cards, and within it a
 * teacher section that fetches its list page by page. The view lays itself out once, in its
 * constructor; the section instead discards its body and rebuilds it from its fields at each
 * change of state. _load() changes those fields and calls _rebuild() before and after the request,
 * and _rebuild() queues _returnFocus() when keyboard focus has to be given back. A liveness token
 * and a generation number decide whether a reply may still touch the section.
 */
#include "pages/campus/campus_directory_organization_view.h"

#include "core/detach.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/campus/official_teacher_detail_page.h"
#include "pages/page_top_bar.h"
#include "services/campus/campus_logging.h"
#include "services/campus/remote_campus_directory_service.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr int kTeacherPageSize = 60;
constexpr char32_t kOfficeGlyph = 0xE55F; // place
constexpr char32_t kPhoneGlyph = 0xE0CD; // phone
constexpr char32_t kMailGlyph = 0xE0BE; // email
constexpr char32_t kWebsiteGlyph = 0xE89E; // open_in_new
constexpr char32_t kMoreGlyph = 0xE5CF; // expand_more
constexpr char32_t kRetryGlyph = 0xE5D5; // refresh

QProgressBar* progressLine(QWidget* parent)
{
    auto* line = new QProgressBar(parent);
    // An empty range turns the bar into a busy indicator with no percentage.
    line->setRange(0, 0);
    line->setTextVisible(false);
    line->setFixedHeight(2);
    return line;
}

} // namespace

void openDirectoryTeacher(QWidget* context, AppSessionController* session, const OfficialTeacherProfile& teacher,
    DirectoryComposeCallback compose)
{
    // Looked up before the page is created, so that without a navigator no page is left behind
    // without an owner.
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        return;
    }
    auto pushed = navigator->push(new OfficialTeacherDetailPage(session, teacher, std::move(compose)));
    Q_UNUSED(pushed); // nothing waits for the page
}

// ---- TeacherDirectorySection

TeacherDirectorySection::TeacherDirectorySection(AppSessionController* session,
    CampusDirectoryOrganization organization, std::shared_ptr<RemoteCampusDirectoryService> service,
    DirectoryComposeCallback compose, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _organization(std::move(organization))
    , _service(std::move(service))
    , _compose(std::move(compose))
{
    setObjectName(QStringLiteral("directory-teacher-section"));
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceSm));
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(int(t.spaceSm));
    auto* title = new OrvuText(QStringLiteral("师资队伍"), OrvuTextRole::titleSmall, header);
    title->setWeight(700);
    headerLayout->addWidget(title);
    _count = new OrvuText(QString(), OrvuTextRole::bodySmall, header);
    _count->setObjectName(QStringLiteral("directory-teacher-total"));
    _count->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    headerLayout->addWidget(_count);
    headerLayout->addStretch(1);
    layout->addWidget(header);
    // Only this inner widget is emptied by _rebuild(); the title and the count label beside it
    // live as long as the section.
    _body = new QWidget(this);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(int(t.spaceMd));
    layout->addWidget(_body);

    // Embedded staff counts as the complete list: with 12 entries the total is 12 too, so
    // _rebuild() offers no further page and the service is not asked. Either branch emits
    // stateChanged before a caller can have connected, so the first state has to be read through
    // the getters.
    if (!_organization.staff.isEmpty()) {
        _teachers = _organization.staff;
        _total = _teachers.size();
        _loading = false;
        _rebuild();
    } else {
        detach(_load(true));
    }
}

// Fetches one page of teachers. With reset the list starts again from offset 0, otherwise the page
// is appended: for 130 teachers the offsets are 0, 60 and 120, after which 130 are held and the
// button for more is gone.
QCoro::Task<> TeacherDirectorySection::_load(bool reset)
{
    // Taken while the section certainly exists. The token lives in the coroutine's own frame and
    // can still be asked after the section is destroyed.
    const LivenessToken alive = _alive.token();
    // Each call takes a new number, which makes the reply of any earlier call that is still under
    // way stale.
    const int generation = ++_generation;
    if (reset) {
        _loading = true;
        _error.reset();
        _teachers.clear();
        _total = 0;
    } else {
        _loadingMore = true;
    }
    _rebuild();
    // Counts what is really held instead of pages times page size, so a short page leaves no gap
    // before the next one.
    const int offset = reset ? 0 : int(_teachers.size());
    std::optional<OfficialTeacherPage> page;
    std::optional<QString> error;
    try {
        auto loading = _service->loadTeachers(kTeacherPageSize, { {}, _organization.teacherUnit, offset });
        page = co_await std::move(loading);
    } catch (const OrvuError& failure) {
        error = failure.message();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The token has to be tested first, because reading _generation already needs a living
    // section. A stale reply leaves the loading flags alone, since they belong to the newer call.
    if (!alive || generation != _generation) {
        co_return;
    }
    if (page) {
        // Taken before the append, so it is the index of the first teacher this page adds: with 60
        // held it is 60. _returnFocus() uses it when the button that was pressed no longer exists.
        _firstNewTeacher = reset ? 0 : int(_teachers.size());
        if (reset) {
            _teachers = page->items;
        } else {
            _teachers.append(page->items);
        }
        _total = page->total;
    } else {
        qCInfo(lcCampus) << "teacher section load failed:" << *error;
        // The teachers already held stay in the list, but _rebuild() tests the error first and
        // shows it in place of the cards. Its retry button then loads from the beginning, which
        // clears the error.
        _error = error;
    }
    _loading = false;
    _loadingMore = false;
    _rebuild();
}

// Replaces the whole body according to the fields, in a fixed order of precedence: first load,
// error, no teachers, cards. Loading a further page is not the first case, so the cards stay
// visible meanwhile.
void TeacherDirectorySection::_rebuild()
{
    _count->setText(_total > 0 ? QString::number(_total) + QStringLiteral(" 位") : QString());
    _count->setVisible(_total > 0);
    // Has to be read before the old controls are hidden, as hiding a focused widget moves the
    // focus. When the focus is elsewhere, a name remembered by an earlier rebuild is kept: "加载更多"
    // is recorded when pressed, comes back disabled while loading, and gets the focus only after
    // the rebuild that follows the reply.
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && _body->isAncestorOf(focus);
    if (hadFocus) {
        _focusName = focus->objectName();
        _focusPending = true;
    }
    while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Unparented at once so that findChild() in _returnFocus() cannot meet an old control
            // with the same name as a new one. Deletion is deferred because a click on the retry
            // or load-more button runs into this method while that button is still emitting its
            // signal.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    // Both buttons went with the old body; the getters return null until a branch below creates
    // one again.
    _loadMore = nullptr;
    _retry = nullptr;
    if (hadFocus) {
        // Where Qt put the focus after the old control vanished, possibly nowhere. _returnFocus()
        // compares against it to see whether the user has moved since.
        _focusFallback = QApplication::focusWidget();
    }
    const OrvuThemeData& theme = OrvuTheme::of(this);
    if (_loading) {
        _bodyLayout->addWidget(progressLine(_body));
    } else if (_error) {
        _retry = new QPushButton(OrvuIcons::icon(kRetryGlyph, theme.colorScheme.onPrimary, 18), QStringLiteral("重试"));
        _retry->setObjectName(QStringLiteral("directory-teacher-retry"));
        connect(_retry, &QPushButton::clicked, this, [this] { detach(_load(true)); });
        _bodyLayout->addWidget(new OrvuErrorState(QStringLiteral("师资目录加载失败"), *_error, _retry, _body));
    } else if (_teachers.isEmpty()) {
        _bodyLayout->addWidget(new OrvuEmptyState(QStringLiteral("暂无师资数据"), QString(), nullptr, _body));
    } else {
        auto* grid = new DirectoryCardGrid(980, 600, _body);
        for (const OfficialTeacherProfile& teacher : _teachers) {
            // The card's callback keeps its own copy of the teacher and a guarded pointer, so it
            // depends neither on the list, which a reload clears, nor on the section still
            // existing.
            QPointer<TeacherDirectorySection> self(this);
            OrvuSurfaceCard* card = makeTeacherCard(
                teacher,
                [self, teacher] {
                    if (self) {
                        openDirectoryTeacher(self, self->_session, teacher, self->_compose);
                    }
                },
                grid);
            // _returnFocus() composes the same name from the e-mail address to find a card again,
            // so the two must stay alike.
            card->setObjectName(QStringLiteral("directory-teacher-") + teacher.email);
            grid->addCard(card);
        }
        _bodyLayout->addWidget(grid);
        // With 60 of 130 held the button appears; with 130 of 130 it does not.
        if (_teachers.size() < _total) {
            _loadMore = new QPushButton(QStringLiteral("加载更多"), _body);
            _loadMore->setObjectName(QStringLiteral("directory-teacher-load-more"));
            if (_loadingMore) {
                auto* spinner = new OrvuProgressRing(16, 2, _loadMore);
                auto* inner = new QHBoxLayout(_loadMore);
                inner->setContentsMargins(12, 0, 0, 0);
                inner->addWidget(spinner);
                inner->addStretch(1);
                _loadMore->setEnabled(false);
            } else {
                // On the button's filled face, as the retry button's glyph.
                _loadMore->setIcon(OrvuIcons::icon(kMoreGlyph, theme.colorScheme.onPrimary, 18));
            }
            connect(_loadMore, &QPushButton::clicked, this, [this] {
                // A second call would make the first one's reply stale and ask for the same offset
                // again.
                if (!_loadingMore && !_loading) {
                    detach(_load(false));
                }
            });
            _bodyLayout->addWidget(_loadMore, 0, Qt::AlignHCenter);
        }
    }
    // Tests the stored flag and not hadFocus, so that a request left open by the previous rebuild
    // gets another try.
    if (_focusPending) {
        // After the new controls have been shown.
        QMetaObject::invokeMethod(
            this, [this] { _returnFocus(); }, Qt::QueuedConnection);
    }
    // Emitted last, when the fields and both button pointers already agree with what is shown.
    Q_EMIT stateChanged();
}

// A keyboard user who pressed "加载更多" or "重试", or sat on a card, stays in the section: on the
// same control once it can take the focus again, else on the first teacher the load added.
void TeacherDirectorySection::_returnFocus()
{
    if (!_focusPending) {
        return;
    }
    // No focus widget then and none now compare equal, which counts as the user not having moved.
    if (QApplication::focusWidget() != _focusFallback.data()) {
        // The user has moved on meanwhile.
        _focusPending = false;
        return;
    }
    // An unnamed control cannot be found again, and findChild() with a null name would match any
    // child.
    QWidget* target = _focusName.isEmpty() ? nullptr : _body->findChild<QWidget*>(_focusName);
    if (target && !target->isEnabled()) {
        // Still loading: the button comes back once the load is done.
        return;
    }
    // A first load or retry shows only the progress line. The request stays pending until the
    // rebuild after the reply.
    if (!target && _loading) {
        return;
    }
    // Covers the load that completes the list: after the step from 120 to 130 teachers the button
    // is gone, and the focus goes to the card at index 120. The bound keeps at() away from an
    // empty list.
    if (!target && _firstNewTeacher < _teachers.size()) {
        target
            = _body->findChild<QWidget*>(QStringLiteral("directory-teacher-") + _teachers.at(_firstNewTeacher).email);
    }
    // After a failed load there are no cards to find, which leaves the retry button; in the other
    // states _retry is null and the focus stays where it fell.
    if (!target) {
        target = _retry;
    }
    _focusPending = false;
    if (target && target->isVisible()) {
        target->setFocus(Qt::TabFocusReason);
    }
}

// ---- CampusDirectoryOrganizationView

CampusDirectoryOrganizationView::CampusDirectoryOrganizationView(AppSessionController* session,
    CampusDirectoryOrganization organization, std::shared_ptr<RemoteCampusDirectoryService> service, bool standalone,
    DirectoryComposeCallback compose, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _organization(std::move(organization))
    , _compose(std::move(compose))
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (standalone) {
        outer->addWidget(new PageTopBar(_organization.nameCn, this));
    }
    _scroll = new QScrollArea(this);
    leaveTabStopsToContent(_scroll);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("directory-organization-column"));
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    const int margin = int(t.spaceLg);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(int(t.spaceLg));

    // Header card.
    auto* header = new QWidget();
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(int(t.spaceMd));
    auto* identity = new QHBoxLayout();
    identity->setSpacing(int(t.spaceMd));
    identity->addWidget(new DirectoryBadge(_organization.badgeText(), 52, header), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* nameCn = new OrvuText(_organization.nameCn, OrvuTextRole::titleLarge, header);
    nameCn->setObjectName(QStringLiteral("directory-organization-name"));
    nameCn->setWeight(700);
    names->addWidget(nameCn);
    if (!_organization.nameEn.isEmpty()) {
        auto* nameEn = new OrvuText(_organization.nameEn, OrvuTextRole::bodyMedium, header);
        nameEn->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        names->addWidget(nameEn);
    }
    identity->addLayout(names, 1);
    auto* website = new OrvuIconButton(kWebsiteGlyph, 22, QStringLiteral("打开官网"), header);
    website->setObjectName(QStringLiteral("directory-organization-website"));
    // The button passes itself as the context, so the navigator and any warning are looked up from
    // inside this view.
    connect(website, &QAbstractButton::clicked, this, [this, website] {
        openDirectoryOfficialPage(website, _session, _organization.nameCn, _organization.websiteUrl);
    });
    identity->addWidget(website, 0, Qt::AlignTop);
    headerLayout->addLayout(identity);
    if (!_organization.office.isEmpty() || !_organization.phones.isEmpty() || !_organization.emails.isEmpty()) {
        headerLayout->addWidget(orvuDivider(header));
        headerLayout->addWidget(_contactChips(_organization.office, _organization.phones, _organization.emails));
    }
    layout->addWidget(new OrvuSurfaceCard(header, {}, column));

    if (!_organization.responsibilities.isEmpty()) {
        layout->addWidget(new OrvuSectionHeader(QStringLiteral("职责"), nullptr, column));
        auto* duties = new QWidget(column);
        auto* flow = new DirectoryFlowLayout(duties, int(t.spaceSm));
        for (const QString& duty : _organization.responsibilities) {
            auto* label = new OrvuText(duty, OrvuTextRole::bodyMedium);
            auto* framed = new OrvuSurfaceCard(label, { QMargins(12, 8, 12, 8), {}, {}, {}, {} }, duties);
            flow->addWidget(framed);
        }
        layout->addWidget(duties);
    }

    // A section needs either a unit to ask the service about or embedded staff to show. In the
    // other cases, and for administration offices whatever they contain, teacherSection() stays
    // null and the service passed in is not kept.
    if (_organization.category != CampusDirectoryCategory::administration
        && (!_organization.teacherUnit.isEmpty() || !_organization.staff.isEmpty())) {
        _teachers = new TeacherDirectorySection(_session, _organization, std::move(service), _compose, column);
        layout->addWidget(_teachers);
    }

    if (!_organization.contacts.isEmpty()) {
        layout->addWidget(new OrvuSectionHeader(QStringLiteral("部门与联系人"), nullptr, column));
        for (const CampusDirectoryContact& contact : _organization.contacts) {
            auto* card = new QWidget();
            auto* cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(0, 0, 0, 0);
            cardLayout->setSpacing(int(t.spaceXs));
            auto* name = new OrvuText(contact.nameCn, OrvuTextRole::titleSmall, card);
            name->setWeight(700);
            cardLayout->addWidget(name);
            if (!contact.nameEn.isEmpty()) {
                auto* nameEn = new OrvuText(contact.nameEn, OrvuTextRole::bodySmall, card);
                nameEn->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
                cardLayout->addWidget(nameEn);
            }
            if (!contact.responsibilities.isEmpty()) {
                auto* duties
                    = new OrvuText(contact.responsibilities.join(QStringLiteral(" · ")), OrvuTextRole::bodySmall, card);
                duties->setColor(tokenColor(&OrvuThemeExtension::textMuted));
                cardLayout->addWidget(duties);
            }
            // The extra gap belongs to the chips, so a contact without office, phone and e-mail
            // ends directly after its text.
            if (!contact.office.isEmpty() || !contact.phones.isEmpty() || !contact.emails.isEmpty()) {
                cardLayout->addSpacing(int(t.spaceXs));
                cardLayout->addWidget(_contactChips(contact.office, contact.phones, contact.emails));
            }
            layout->addWidget(new OrvuSurfaceCard(card, {}, column));
        }
    }
    // Takes up the spare height, so that a short column keeps its cards together at the top.
    layout->addStretch(1);
    // Done once the column has its layout, as QScrollArea requires. The scroll area owns the
    // column from here on.
    _scroll->setWidget(column);
    _scroll->viewport()->setAutoFillBackground(false);
}

// Makes one chip for the office, if there is one, then one for each phone number and e-mail
// address, in the order given. Callers check that at least one of the three is present; otherwise
// the result would be an empty strip. The office chip gets an empty callback.
QWidget* CampusDirectoryOrganizationView::_contactChips(
    const QString& office, const QStringList& phones, const QStringList& emails)
{
    auto* chips = new QWidget();
    chips->setObjectName(QStringLiteral("directory-contact-chips"));
    auto* flow = new DirectoryFlowLayout(chips, int(orvuTheme(this).spaceSm));
    if (!office.isEmpty()) {
        flow->addWidget(new DirectoryContactChip(kOfficeGlyph, office, {}, chips));
    }
    for (const QString& phone : phones) {
        flow->addWidget(new DirectoryContactChip(
            kPhoneGlyph, phone, [phone] { launchDirectoryPhone(phone); }, chips));
    }
    QPointer<CampusDirectoryOrganizationView> self(this);
    for (const QString& email : emails) {
        auto* mail = new DirectoryContactChip(
            kMailGlyph, email,
            [self, email] {
                // The callback may be an empty std::function, and calling that would throw. The
                // view passes itself as the context, so the compose page opens from where the chip
                // was clicked.
                if (self && self->_compose) {
                    self->_compose(self, email);
                }
            },
            chips);
        flow->addWidget(mail);
    }
    return chips;
}

} // namespace orvu
