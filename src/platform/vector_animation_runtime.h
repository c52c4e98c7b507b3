#pragma once

#include <QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <memory>

namespace orvu {

// Handles on one property of a loaded animation's view-model instance. Dropping a handle
// releases it.
class VectorAnimationEnumProperty {
public:
    virtual ~VectorAnimationEnumProperty() = default;
    virtual void setValue(const QString& member) = 0;
};

class VectorAnimationBooleanProperty {
public:
    virtual ~VectorAnimationBooleanProperty() = default;
    virtual void setValue(bool value) = 0;
};

class VectorAnimationColorProperty {
public:
    virtual ~VectorAnimationColorProperty() = default;
    virtual void setValue(QRgb argb) = 0;
};

class VectorAnimationTriggerProperty {
public:
    virtual ~VectorAnimationTriggerProperty() = default;
    virtual void fire() = 0;
};

// The view-model instance bound to a loaded artboard. Look-ups give nothing when the file has no
// property of that name and kind.
class VectorAnimationViewModelInstance {
public:
    virtual ~VectorAnimationViewModelInstance() = default;
    [[nodiscard]] virtual std::unique_ptr<VectorAnimationEnumProperty> enumProperty(const QString& name) = 0;
    [[nodiscard]] virtual std::unique_ptr<VectorAnimationBooleanProperty> booleanProperty(const QString& name) = 0;
    [[nodiscard]] virtual std::unique_ptr<VectorAnimationColorProperty> colorProperty(const QString& name) = 0;
    [[nodiscard]] virtual std::unique_ptr<VectorAnimationTriggerProperty> triggerProperty(const QString& name) = 0;
    // Asks the root instance to advance, so the next frame shows the values set.
    virtual void advance() = 0;
};

// A loader of one animation file for the runtime's own renderer; dropping it releases the file.
class VectorAnimationFileLoader {
public:
    virtual ~VectorAnimationFileLoader() = default;
    [[nodiscard]] virtual QString assetPath() const = 0;
};

struct VectorAnimationViewOptions {
    QString artboard;
    QString stateMachine;
    // Binds the artboard's default view-model instance by itself.
    bool autoBindViewModel = true;
};

// Plays one artboard of a loaded file, scaled to fit inside the view (proportions kept) and
// aligned to the bottom centre. It reports loading, then loaded or failed.
class VectorAnimationView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    using QWidget::QWidget;

    [[nodiscard]] virtual State state() const = 0;
    // The bound instance once loaded; null when the file has none (it then plays its own values).
    [[nodiscard]] virtual VectorAnimationViewModelInstance* viewModelInstance() const = 0;

Q_SIGNALS:
    void stateChanged();
};

// The vector-animation runtime of this platform. The process uses one, set by the host (tests set a
// double); without one it uses this platform's own.
class VectorAnimationRuntime {
public:
    virtual ~VectorAnimationRuntime() = default;

    // Prepares the native part once; true when the runtime can play files. Never throws.
    [[nodiscard]] virtual QCoro::Task<bool> initialize() = 0;
    [[nodiscard]] virtual std::unique_ptr<VectorAnimationFileLoader> fileLoader(const QString& assetPath) = 0;
    // A view for the loader's file (which must outlive it).
    [[nodiscard]] virtual VectorAnimationView* createView(
        VectorAnimationFileLoader& loader, const VectorAnimationViewOptions& options, QWidget* parent)
        = 0;

    [[nodiscard]] static VectorAnimationRuntime& instance();
    // Does not take ownership; null goes back to this platform's own.
    static void setInstance(VectorAnimationRuntime* runtime);
};

} // namespace orvu
