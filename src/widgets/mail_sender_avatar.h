#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace orvu {

// A glyph of one of the two icon fonts: the kit's line icons or the brand font.
struct MailAvatarGlyph {
    char32_t codePoint = 0;
    bool brandFont = false;
    bool operator==(const MailAvatarGlyph&) const = default;
};

struct MailSenderAvatarAppearance {
    QColor color;
    QString label;
    std::optional<MailAvatarGlyph> icon;
    std::optional<QString> organizationCode;
    std::optional<QString> brandKey;
};

// "Name <address>", else the first address-like token and the rest, else only a name.
struct MailSenderParts {
    QString name;
    QString address; // lower-cased; empty when the text holds none
    [[nodiscard]] QString localPart() const;
    [[nodiscard]] QString domain() const;
};

[[nodiscard]] MailSenderParts mailSenderParts(const QString& sender);
[[nodiscard]] MailSenderAvatarAppearance resolveMailSenderAvatarAppearance(const QString& sender);
[[nodiscard]] QString _officialAbbreviation(const QString& localPart);
[[nodiscard]] MailAvatarGlyph _officialIconFor(const QString& localPart);
[[nodiscard]] int _stableHash(const QString& text);
[[nodiscard]] QString _initials(const QString& text);
// Every brand's key and glyph, in the order brands are tried.
[[nodiscard]] QList<std::pair<QString, MailAvatarGlyph>> mailBrandGlyphs();

// The brand font (Font Awesome 4.7 from the system's font folder), loaded on first use.
class MailBrandFont {
public:
    [[nodiscard]] static bool available();
    [[nodiscard]] static QFont font(int pixelSize);
};

class MailSenderAvatarService;

// The sender's round badge: the portrait thumbnail when the service has one, else the fallback
// drawn from the address (brand glyph, office code and icon, or initials).
class MailSenderAvatar : public QWidget {
    Q_OBJECT
public:
    MailSenderAvatar(
        const QString& sender, int size, MailSenderAvatarService* service = nullptr, QWidget* parent = nullptr);
    ~MailSenderAvatar() override;

    void setSender(const QString& sender);
    void setService(MailSenderAvatarService* service);
    [[nodiscard]] QString sender() const { return _sender; }
    [[nodiscard]] const MailSenderAvatarAppearance& appearance() const { return _appearance; }
    [[nodiscard]] bool showsThumbnail() const { return !_thumbnail.isNull(); }
    [[nodiscard]] QSize sizeHint() const override { return QSize(_size, _size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _resolve();
    void _requestThumbnail();
    void _paintFallback(QPainter& painter, double opacity);
    void _updateKeys();

    QString _sender;
    int _size;
    QPointer<MailSenderAvatarService> _service;
    MailSenderAvatarAppearance _appearance;
    QImage _thumbnail;
    double _fade = 1.0;
    int _generation = 0;
    QVariantAnimation* _animation = nullptr;
    QWidget* _key = nullptr; // the child keyed by what is shown
    QWidget* _tag = nullptr;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// A mailbox row's badge: the avatar at the bottom left and, for an unseen message, a dot.
class MailRowAvatar : public QWidget {
    Q_OBJECT
public:
    MailRowAvatar(qint64 uid, const QString& sender, bool unseen, bool compact, MailSenderAvatarService* service,
        QWidget* parent = nullptr);
    [[nodiscard]] MailSenderAvatar* avatar() const { return _avatar; }
    [[nodiscard]] QSize sizeHint() const override;

private:
    MailSenderAvatar* _avatar;
    bool _unseen;
    bool _compact;
};

} // namespace orvu
