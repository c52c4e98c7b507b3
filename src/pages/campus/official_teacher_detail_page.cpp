/*
 * Builds the scrolling profile page of one teacher, and holds the lookup that leads to it and the
 * rule for links that lead away from it. openOfficialTeacherByName() searches by name, insists on
 * a single exact match and pushes the page. openTeacherLink() decides where a link may go, and
 * serves both the section buttons and the link chips of the identity card. The constructor builds
 * the sections once; only the identity card is built again, when eventFilter() sees its holder
 * cross kWideIdentity. Work that can outlive the page or the session holds a QPointer and checks
 * it first.
 */
#include "pages/campus/official_teacher_detail_page.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/page_top_bar.h"
#include "pages/teacher_reviews/teacher_reviews_section.h"
#include "services/campus/campus_logging.h"
#include "services/campus/directory_search.h"
#include "services/campus/remote_campus_directory_service.h"
#include "services/session/native_actions.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Upper bound on the hits asked for in a search by name; the exact match is then picked out of
// these on this side.
constexpr int kNameSearchLimit = 20;
constexpr char32_t kPhoneGlyph = 0xE0CD; // phone
constexpr char32_t kMailGlyph = 0xE0BE; // email
constexpr char32_t kOfficeGlyph = 0xE55F; // place
constexpr char32_t kLinkGlyph = 0xE157; // link

// Puts either or both language versions in one card, with a divider only between two texts. The
// callers check that at least one is not empty, since two empty strings would still give a card,
// with nothing in it.
QWidget* textCard(const QString& chinese, const QString& english, QWidget* parent)
{
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(orvuTheme(parent).spaceMd));
    if (!chinese.isEmpty()) {
        layout->addWidget(new DirectorySelectableText(chinese, content));
    }
    if (!chinese.isEmpty() && !english.isEmpty()) {
        layout->addWidget(orvuDivider(content));
    }
    if (!english.isEmpty()) {
        layout->addWidget(new DirectorySelectableText(english, content));
    }
    return new OrvuSurfaceCard(content, {}, parent);
}

} // namespace

// The title is read from _profile, not from the parameter, which has been moved from by then. This
// relies on _profile being declared before _topBar in the class, as members are initialised in
// declaration order.
OfficialTeacherDetailPage::OfficialTeacherDetailPage(AppSessionController* session, OfficialTeacherProfile profile,
    DirectoryComposeCallback onComposeEmail, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _profile(std::move(profile))
    , _compose(std::move(onComposeEmail))
    , _topBar(new PageTopBar(_profile.displayName(), this))
    , _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("official-teacher-detail-page"));
    setProperty("routeName", QStringLiteral("OfficialTeacherDetailPage"));
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(_topBar);
    // The content takes the width of the viewport, and with the horizontal bar off, long texts
    // have to wrap rather than scroll sideways.
    _scroll->setWidgetResizable(true);
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("teacher-detail-column"));
    auto* layout = new QVBoxLayout(column);
    const int margin = int(t.spaceLg);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(int(t.spaceLg));

    // The holder keeps the card's place at the top of the column. _buildIdentity() can then
    // replace the card inside it without touching the order of the sections below.
    _identityHolder = new QWidget(column);
    auto* identityLayout = new QVBoxLayout(_identityHolder);
    identityLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_identityHolder);
    // The holder has not been laid out yet, so the first build goes by its default width. The
    // filter is there before the first real resize, which then brings the wide form if there is
    // room for it.
    _identityHolder->installEventFilter(this);
    _buildIdentity();

    // Heading and card come together or not at all: a text in one language is enough to show both.
    if (!_profile.academicCn.isEmpty() || !_profile.academicEn.isEmpty()) {
        layout->addWidget(new OrvuSectionHeader(QStringLiteral("研究领域"), nullptr, column));
        layout->addWidget(textCard(_profile.academicCn, _profile.academicEn, column));
    }
    if (!_profile.educationCn.isEmpty() || !_profile.educationEn.isEmpty()) {
        layout->addWidget(new OrvuSectionHeader(QStringLiteral("教育经历"), nullptr, column));
        layout->addWidget(textCard(_profile.educationCn, _profile.educationEn, column));
    }
    for (const OfficialTeacherSection& section : _profile.sections) {
        layout->addWidget(new OrvuSectionHeader(section.name, nullptr, column));
        auto* items = new QWidget();
        auto* itemsLayout = new QVBoxLayout(items);
        itemsLayout->setContentsMargins(0, 0, 0, 0);
        itemsLayout->setSpacing(int(t.spaceMd));
        // Lets the divider go between items only, never above the first one.
        bool first = true;
        for (const OfficialTeacherSectionItem& item : section.items) {
            if (!first) {
                itemsLayout->addWidget(orvuDivider(items));
            }
            first = false;
            if (!item.title.isEmpty()) {
                auto* title = new OrvuText(item.title, OrvuTextRole::titleSmall, items);
                title->setWeight(600);
                itemsLayout->addWidget(title);
            }
            if (!item.content.isEmpty()) {
                itemsLayout->addWidget(new DirectorySelectableText(item.content, items));
            }
            if (!item.link.isEmpty()) {
                auto* open = new QPushButton(QStringLiteral("打开"), items);
                open->setObjectName(QStringLiteral("teacher-section-link"));
                // An item without a title passes the section's name on as the link's name. The
                // button's handler keeps its own copy of the link, because the loop's item is gone
                // when the click comes.
                const OfficialTeacherLink link { item.title.isEmpty() ? section.name : item.title, item.link };
                connect(open, &QPushButton::clicked, this,
                    [this, open, link] { detach(openTeacherLink(open, _session, link)); });
                itemsLayout->addWidget(open, 0, Qt::AlignLeft);
            }
        }
        layout->addWidget(new OrvuSurfaceCard(items, {}, column));
    }

    _reviewsSlot = new QWidget(column);
    _reviewsSlot->setObjectName(QStringLiteral("teacher-reviews-slot"));
    auto* reviewsLayout = new QVBoxLayout(_reviewsSlot);
    reviewsLayout->setContentsMargins(0, 0, 0, 0);
    // Reads the session anew at each call, so the same function serves the first fill and later
    // updates. Without a session, or once it has been destroyed, the user name stays empty and the
    // timetable unset.
    auto inputs = [this] {
        TeacherReviewsSectionInputs values { _profile, {}, std::nullopt };
        if (_session) {
            values.username = _session->username();
            values.timetable = _session->timetable();
        }
        return values;
    };
    auto* reviews = new TeacherReviewsSection(inputs(), {}, _reviewsSlot);
    reviewsLayout->addWidget(reviews);
    if (_session) {
        // A sign-in, sign-out or a newly loaded timetable reaches the section; it reloads only for
        // another user.
        connect(_session, &AppSessionController::changed, reviews, [reviews, inputs] { reviews->setInputs(inputs()); });
    }
    layout->addWidget(_reviewsSlot);
    // Takes up the spare height, so a short profile stays at the top instead of being spread over
    // the page.
    layout->addStretch(1);

    // Centred, at most kMaxContentWidth wide.
    auto* centred = new QWidget();
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column has the only stretch factor, so it gets the width first; the two outer stretches
    // share what is left beyond its maximum. In a viewport 1400 wide the column takes 1120 and 140
    // remain on each side.
    centring->addStretch(0);
    column->setMaximumWidth(kMaxContentWidth);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    _scroll->setWidget(centred);
}

// Rebuilds the identity card only when the holder's width crosses kWideIdentity: going from 559 to
// 560 does, going from 600 to 900 does not. The event is passed on in either case, so the holder
// still gets its resize.
bool OfficialTeacherDetailPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _identityHolder && event->type() == QEvent::Resize) {
        const bool wide = _identityHolder->width() >= kWideIdentity;
        // _wide is left alone here. _buildIdentity() measures again when the timer fires and sets
        // it from the width of that moment, which may have changed since this event.
        if (wide != _wide) {
            // Not while the holder is being laid out.
            QTimer::singleShot(0, this, [this] { _buildIdentity(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the identity card for the present width and swaps it for the old one. It can run any
// number of times, as it reads only _profile and the holder's width and keeps no other state from
// the previous card.
void OfficialTeacherDetailPage::_buildIdentity()
{
    _wide = _identityHolder->width() >= kWideIdentity;
    if (_identity) {
        // Taking the card out of its parent also takes it out of the holder's layout, so old and
        // new never share the space. The deletion waits for the event loop, in case one of the
        // card's own chips is still handling an event.
        _identity->hide();
        _identity->setParent(nullptr);
        _identity->deleteLater();
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(int(t.spaceMd));
    // Portrait beside the texts when wide, above them when narrow. The cast gives both branches of
    // the conditional one type, which the compiler cannot find for two different layout classes.
    QBoxLayout* main = _wide ? static_cast<QBoxLayout*>(new QHBoxLayout()) : new QVBoxLayout();
    main->setSpacing(int(t.spaceLg));
    auto* portrait = new TeacherPortrait(_profile, _wide ? 144 : 112, content);
    portrait->setObjectName(QStringLiteral("teacher-portrait"));
    main->addWidget(portrait, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(int(t.spaceXs));
    auto* name = new OrvuText(_profile.displayName(), OrvuTextRole::headlineSmall, content);
    name->setObjectName(QStringLiteral("teacher-name"));
    name->setWeight(700);
    texts->addWidget(name);
    // The display name may already be the English one; the comparison keeps it from standing there
    // twice.
    if (!_profile.nameEn.isEmpty() && _profile.nameEn != _profile.displayName()) {
        auto* nameEn = new OrvuText(_profile.nameEn, OrvuTextRole::bodyLarge, content);
        nameEn->setObjectName(QStringLiteral("teacher-name-en"));
        nameEn->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        texts->addWidget(nameEn);
    }
    if (!_profile.displayTitle().isEmpty()) {
        auto* title = new OrvuText(_profile.displayTitle(), OrvuTextRole::bodyMedium, content);
        title->setObjectName(QStringLiteral("teacher-title"));
        texts->addWidget(title);
    }
    auto* chips = new QWidget(content);
    chips->setObjectName(QStringLiteral("teacher-contact-chips"));
    auto* flow = new DirectoryFlowLayout(chips, int(t.spaceSm));
    // The chips' actions are plain functions with no receiver object to cut them off, so they must
    // be able to tell whether the page still exists.
    QPointer<OfficialTeacherDetailPage> self(this);
    if (!_profile.email.isEmpty()) {
        const QString email = _profile.email;
        flow->addWidget(new DirectoryContactChip(
            kMailGlyph, email,
            [self, email] {
                // The compose callback may be empty; the chip then still shows the address, and
                // pressing it does nothing.
                if (self && self->_compose) {
                    self->_compose(self, email);
                }
            },
            chips));
    }
    if (!_profile.telephone.isEmpty()) {
        const QString phone = _profile.telephone;
        flow->addWidget(new DirectoryContactChip(
            kPhoneGlyph, phone, [phone] { launchDirectoryPhone(phone); }, chips));
    }
    if (!_profile.office.isEmpty()) {
        // The office has no action to offer, so its chip gets an empty function and only informs.
        flow->addWidget(new DirectoryContactChip(kOfficeGlyph, _profile.office, {}, chips));
    }
    if (flow->count() > 0) {
        texts->addSpacing(int(t.spaceXs));
        texts->addWidget(chips);
    } else {
        // Without any contact the widget is not added to a layout, yet it is still a child of the
        // card. Left visible, it would sit unplaced in the top left corner, over the portrait.
        chips->hide();
    }
    if (!_profile.unitNames.isEmpty()) {
        auto* units = new OrvuText(_profile.unitNames.join(QStringLiteral(" · ")), OrvuTextRole::bodySmall, content);
        units->setObjectName(QStringLiteral("teacher-units"));
        units->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        texts->addWidget(units);
    }
    texts->addStretch(1);
    main->addLayout(texts, 1);
    outer->addLayout(main);

    // The single optional timetable link becomes a list of none or one, so that it goes through
    // the same loop as the other three groups.
    QList<OfficialTeacherLink> timetable;
    if (_profile.timetable) {
        timetable.append(*_profile.timetable);
    }
    if (!timetable.isEmpty() || !_profile.primaryAppointments.isEmpty() || !_profile.crossAppointments.isEmpty()
        || !_profile.profileLinks.isEmpty()) {
        outer->addWidget(orvuDivider(content));
        // The pointers refer to the local list and to members of _profile, so the table is good
        // only within this call. _linkGroup() copies the links its chips need.
        const std::pair<QString, const QList<OfficialTeacherLink>*> groups[] = {
            { QStringLiteral("时间表"), &timetable },
            { QStringLiteral("主要任职"), &_profile.primaryAppointments },
            { QStringLiteral("交叉任职"), &_profile.crossAppointments },
            { QStringLiteral("个人主页"), &_profile.profileLinks },
        };
        for (const auto& [label, links] : groups) {
            if (!links->isEmpty()) {
                outer->addWidget(_linkGroup(label, *links));
            }
        }
    }
    _identity = new OrvuSurfaceCard(content, {}, _identityHolder);
    _identity->setObjectName(QStringLiteral("teacher-identity"));
    _identityHolder->layout()->addWidget(_identity);
}

// One labelled line of link chips; the caller leaves out groups without links.
QWidget* OfficialTeacherDetailPage::_linkGroup(const QString& label, const QList<OfficialTeacherLink>& links)
{
    auto* group = new QWidget();
    group->setObjectName(QStringLiteral("teacher-links-") + label);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(orvuTheme(this).spaceSm));
    auto* caption = new OrvuText(label, OrvuTextRole::labelLarge, group);
    caption->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    // The same width for each caption makes the chips of all groups start at the same place.
    caption->setFixedWidth(80);
    layout->addWidget(caption, 0, Qt::AlignTop);
    auto* chips = new QWidget(group);
    auto* flow = new DirectoryFlowLayout(chips, int(orvuTheme(this).spaceSm));
    QPointer<OfficialTeacherDetailPage> self(this);
    for (const OfficialTeacherLink& link : links) {
        // Stays empty for a link without an address. Such an entry, an appointment for instance,
        // still appears by name, but as a disabled chip.
        std::function<void()> open;
        if (!link.url.isEmpty()) {
            open = [self, link] {
                if (self) {
                    detach(openTeacherLink(self, self->_session, link));
                }
            };
        }
        // A link without a name shows its address instead, so the chip has a text whenever it can
        // be pressed.
        auto* chip = new DirectoryContactChip(kLinkGlyph, link.name.isEmpty() ? link.url : link.name, open, chips);
        chip->setEnabled(!link.url.isEmpty());
        flow->addWidget(chip);
    }
    layout->addWidget(chips, 1);
    return group;
}

// The link is taken by value, because the coroutine is detached by its callers and must not depend
// on their copy. The order of the checks matters: the scheme is settled before the host is looked
// at, so a plain http address of the university is refused as well.
QCoro::Task<> openTeacherLink(QWidget* context, AppSessionController* session, OfficialTeacherLink link)
{
    // Blanks around the address are dropped first. Strict mode then makes a malformed address
    // invalid, where the default mode would try to repair it.
    const QUrl url(link.url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https")) {
        qCInfo(lcCampus) << "teacher link ignored: not an https address";
        co_return;
    }
    const QString host = url.host().toLower();
    const QString domain = AppConfig::orvuWebDomain();
    // The domain itself or a subdomain of it. The dot in the suffix keeps out hosts that merely
    // end in the same letters. Without the check for an empty domain, the suffix would be a lone
    // dot and match any host written with a trailing one.
    if (!domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain))) {
        openDirectoryOfficialPage(context, session, link.name, url.toString());
        co_return;
    }
    try {
        // The session's own actions come first; without a session, or when it has none, a
        // temporary object opens the address.
        NativeActions* actions = session ? session->nativeActions() : nullptr;
        if (actions) {
            actions->openExternalUrl(url.toString());
        } else {
            NativeActions().openExternalUrl(url.toString());
        }
    } catch (const OrvuError& error) {
        // The opener's result is not the page's business.
        qCInfo(lcCampus) << "teacher link not opened:" << error.message();
    }
    co_return;
}

QCoro::Task<bool> openOfficialTeacherByName(QWidget* context, AppSessionController* session, QString name)
{
    name = name.trimmed();
    if (name.isEmpty()) {
        co_return false;
    }
    // The caller's widget and the session can both be destroyed while the search is under way.
    // From here on only these guarded pointers are used, not the raw parameters.
    QPointer<QWidget> screen(context);
    QPointer<AppSessionController> controller(session);
    // Stays unset when the search throws, which tells a failed search from one that found nobody.
    std::optional<OfficialTeacherPage> page;
    try {
        auto service = std::make_unique<RemoteCampusDirectoryService>();
        auto loading = service->loadTeachers(kNameSearchLimit, { name });
        page = co_await std::move(loading);
    } catch (const OrvuError& error) {
        qCInfo(lcCampus) << "teacher profile search failed:" << error.message();
    } catch (const std::exception& error) {
        qCInfo(lcCampus) << "teacher profile search failed:" << error.what();
    }
    // This comes before any toast, since a toast needs the screen to show on. If the screen is
    // gone, the failure stays silent.
    if (!screen) {
        co_return false;
    }
    if (!page) {
        OrvuToast::show(screen, QStringLiteral("教师档案加载失败"), OrvuToastKind::danger);
        co_return false;
    }
    QList<OfficialTeacherProfile> candidates;
    // The search may return looser hits too. A profile counts when the service marks it as exact
    // or when the local name comparison says so.
    for (const OfficialTeacherProfile& profile : page->items) {
        if (profile.matchType == OfficialTeacherMatchType::exact
            || DirectorySearch::isExactTeacherName(profile, name)) {
            candidates.append(profile);
        }
    }
    // With two exact matches there is no telling which teacher was meant, so none is opened. The
    // toast separates this case from that of no match.
    if (candidates.size() != 1) {
        OrvuToast::show(screen,
            candidates.isEmpty() ? QStringLiteral("未找到对应教师档案") : QStringLiteral("教师姓名存在多个匹配"),
            OrvuToastKind::warning);
        co_return false;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(screen);
    if (!navigator) {
        co_return false;
    }
    // Keeps the guarded session pointer, because the page may use this callback long after this
    // function received the session.
    DirectoryComposeCallback compose = [controller](QWidget* from, const QString& address) {
        detach(openDirectoryComposeEmail(from, controller, address));
    };
    auto pushed = navigator->push(new OfficialTeacherDetailPage(controller, candidates.first(), std::move(compose)));
    // Resumes once the route is closed, so the caller's wait covers the whole time the page is
    // open.
    co_await std::move(pushed);
    co_return true;
}

} // namespace orvu
