#include "pages/campus/campus_user_place_editor.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kPlaceGlyph = 0xE55F; // place

QWidget* buildEditor(QWidget* context, OrvuAdaptiveModalPresentation presentation, const QString& title,
    const std::optional<CampusUserPlace>& place)
{
    const OrvuThemeExtension& t = orvuTheme(context);
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceSm));

    auto* nameLabel = new OrvuText(QStringLiteral("地点名称"), OrvuTextRole::labelLarge, body);
    layout->addWidget(nameLabel);
    auto* name = new QLineEdit(body);
    name->setObjectName(QStringLiteral("campus-user-place-name"));
    name->setAccessibleName(QStringLiteral("地点名称"));
    name->setMaxLength(CampusUserPlace::kMaxNameLength);
    name->setMinimumHeight(44);
    name->setText(place ? place->name : QString());
    layout->addWidget(name);
    auto* nameError = new OrvuText(QString(), OrvuTextRole::bodySmall, body);
    nameError->setObjectName(QStringLiteral("campus-user-place-name-error"));
    nameError->setColor(tokenColor(&OrvuThemeExtension::danger));
    nameError->hide();
    layout->addWidget(nameError);
    layout->addSpacing(int(t.spaceSm));

    layout->addWidget(new OrvuText(QStringLiteral("备注"), OrvuTextRole::labelLarge, body));
    auto* note = new QPlainTextEdit(body);
    note->setObjectName(QStringLiteral("campus-user-place-note"));
    note->setAccessibleName(QStringLiteral("备注"));
    note->setTabChangesFocus(true);
    note->setPlainText(place ? place->note : QString());
    const int line = note->fontMetrics().lineSpacing();
    note->setMinimumHeight(line * 3 + 16);
    note->setMaximumHeight(line * 5 + 16);
    // At most 160 characters, cut as they are typed or pasted.
    QObject::connect(note, &QPlainTextEdit::textChanged, note, [note] {
        const QString text = note->toPlainText();
        if (text.size() > CampusUserPlace::kMaxNoteLength) {
            note->setPlainText(text.left(CampusUserPlace::kMaxNoteLength));
            note->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(note);
    // Validated on save; the message goes as soon as the name changes.
    QObject::connect(name, &QLineEdit::textChanged, nameError, [nameError] { nameError->hide(); });
    QObject::connect(name, &QLineEdit::returnPressed, note, [note] { note->setFocus(Qt::TabFocusReason); });

    auto* footer = new QWidget();
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), footer);
    cancel->setObjectName(QStringLiteral("campus-user-place-cancel"));
    auto* save = new QPushButton(QStringLiteral("保存"), footer);
    save->setObjectName(QStringLiteral("campus-user-place-save"));
    save->setDefault(true);
    footerLayout->addWidget(cancel);
    footerLayout->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
        if (OrvuModalRoute* route = enclosingModalRoute(cancel)) {
            route->close();
        }
    });
    QObject::connect(save, &QPushButton::clicked, save, [save, name, note, nameError] {
        const QString trimmed = name->text().trimmed();
        if (trimmed.isEmpty()) {
            nameError->setText(QStringLiteral("请输入地点名称"));
            nameError->show();
            name->setFocus();
            return;
        }
        if (OrvuModalRoute* route = enclosingModalRoute(save)) {
            route->close(QVariantMap {
                { QStringLiteral("name"), trimmed }, { QStringLiteral("note"), note->toPlainText().trimmed() } });
        }
    });

    OrvuModalFrameOptions options;
    options.footer = footer;
    auto* frame = new OrvuModalFrame(presentation, title, kPlaceGlyph, body, options);
    QPointer<QLineEdit> focus(name);
    QMetaObject::invokeMethod(
        name,
        [focus] {
            if (focus) {
                focus->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
    return frame;
}

} // namespace

QCoro::Task<std::optional<CampusUserPlaceDraft>> showCampusUserPlaceEditor(
    QWidget* context, std::optional<CampusUserPlace> place)
{
    const QString title = place ? QStringLiteral("编辑地点") : QStringLiteral("标记地点");
    OrvuAdaptiveModalRequest request;
    request.title = title;
    request.maxWidth = 520;
    request.maxHeight = 440;
    request.contentKey = QStringLiteral("campus-user-place-editor");
    request.builder = [title, place](QWidget* from, OrvuAdaptiveModalPresentation presentation) {
        return buildEditor(from, presentation, title, place);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant result = co_await std::move(showing);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    const QVariantMap values = result.toMap();
    co_return CampusUserPlaceDraft { values.value(QStringLiteral("name")).toString(),
        values.value(QStringLiteral("note")).toString() };
}

} // namespace orvu
