#pragma once

#include "models/ecard/student_ecard_data.h"
#include "theme/orvu_theme_data.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class OrvuIconButton;
class OrvuProgressRing;
class OrvuText;

// The photo in an oval (a person icon without one), the loading circle over it, and a reload button
// when there is neither a photo nor a load.
class StudentPortrait : public QWidget {
    Q_OBJECT
public:
    StudentPortrait(
        std::optional<QByteArray> bytes, bool loading, std::function<void()> onReload, QWidget* parent = nullptr);
    ~StudentPortrait() override;

    // New bytes decode on a worker thread; the picture shown stays until the new one is ready.
    void setBytes(std::optional<QByteArray> bytes, bool loading);
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    [[nodiscard]] QSize pictureSize() const { return _picture.size(); }

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _decode();

    std::optional<QByteArray> _bytes;
    bool _loading = false;
    QImage _picture;
    int _generation = 0;
    OrvuProgressRing* _ring;
    OrvuIconButton* _reload;
};

// The signed-in body of the e-card: portrait, name, the student number's QR code, the info rows and
// the masked residence.
class StudentEcardView : public QWidget {
    Q_OBJECT
public:
    StudentEcardView(StudentEcardData data, std::optional<QByteArray> portraitBytes, bool loading,
        std::function<void()> onReload, QWidget* parent = nullptr);

    // Later values for the same view: the portrait keeps its picture, the residence its state.
    void setValues(StudentEcardData data, std::optional<QByteArray> portraitBytes, bool loading);
    [[nodiscard]] StudentPortrait* portrait() const { return _portrait; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    // Keeps the keys in the card across a build: true when they were in it.
    bool _holdKeys();
    void _restoreKeys(bool keysHere);

    StudentEcardData _data;
    std::function<void()> _onReload;
    QScrollArea* _scroll;
    QWidget* _column = nullptr;
    StudentPortrait* _portrait = nullptr;
    bool _residenceRevealed = false;
    int _padding = 0;
    // The control the keys were last on.
    QString _focusName;
};

// The student's identity card on screen. Offered on phones only; a route of its own, closed by its
// top bar. onOpenLogin opens the place where the user signs in.
class StudentEcardPage : public QWidget {
    Q_OBJECT
public:
    StudentEcardPage(AppSessionController* controller, std::function<void()> onOpenLogin, QWidget* parent = nullptr);
    ~StudentEcardPage() override;

    [[nodiscard]] static bool supportsPlatform(OrvuTargetPlatform platform);
    [[nodiscard]] static StudentEcardData dataFromController(const AppSessionController& controller);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _rebuild();
    void _releaseLauncher();
    void _close();

    QPointer<AppSessionController> _controller;
    std::function<void()> _onOpenLogin;
    QVBoxLayout* _layout;
    QPointer<QWidget> _body;
    QPointer<StudentEcardView> _view;
    bool _firstFrameDone = false;
    // Gives the launcher back when the card goes.
    std::function<void()> _launcherRelease;
};

} // namespace orvu
