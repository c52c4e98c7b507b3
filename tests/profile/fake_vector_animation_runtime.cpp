/*
 * Implements the fake runtime's handles as small loggers that write to the one log in the runtime,
 * so a test can check the order of sets, triggers, advances and releases across objects. The
 * runtime hands out recording loaders and views, and a view stays in loading until the test calls
 * finishLoading() or fail(). Views that load with an instance all share the runtime's single one,
 * whose property handles are made on request. Handles and loaders keep a reference to the runtime
 * and log from their destructors, so they must be gone before it is.
 */
#include "profile/fake_vector_animation_runtime.h"

namespace orvu::test {

namespace {

using Runtime = FakeVectorAnimationRuntime;

// One logger for the three kinds of property that carry a value. Value must match the parameter
// type of Base::setValue exactly, which is why the enum property is instantiated with const
// QString&.
template <typename Base, typename Value> class LoggedProperty final : public Base {
public:
    LoggedProperty(Runtime& runtime, QString name)
        : _runtime(runtime)
        , _name(std::move(name))
    {
    }
    ~LoggedProperty() override { _runtime.log << QStringLiteral("release ") + _name; }
    void setValue(Value value) override
    {
        if constexpr (std::is_same_v<Value, bool>) {
            _runtime.log << _name + (value ? QStringLiteral("=true") : QStringLiteral("=false"));
        } else if constexpr (std::is_same_v<Value, QRgb>) {
            // Only the digits are put in upper case, not the name. Leading zeros are not padded:
            // 0xFF102030 is logged as "#FF102030", but 0x00102030 as "#102030".
            _runtime.log << _name + QStringLiteral("=#") + QString::number(value, 16).toUpper();
        } else {
            _runtime.log << _name + QLatin1Char('=') + value;
        }
    }

private:
    Runtime& _runtime;
    QString _name;
};

class LoggedTrigger final : public VectorAnimationTriggerProperty {
public:
    LoggedTrigger(Runtime& runtime, QString name)
        : _runtime(runtime)
        , _name(std::move(name))
    {
    }
    ~LoggedTrigger() override { _runtime.log << QStringLiteral("release ") + _name; }
    void fire() override { _runtime.log << QStringLiteral("fire ") + _name; }

private:
    Runtime& _runtime;
    QString _name;
};

class LoggedInstance final : public VectorAnimationViewModelInstance {
public:
    explicit LoggedInstance(Runtime& runtime)
        : _runtime(runtime)
    {
    }
    std::unique_ptr<VectorAnimationEnumProperty> enumProperty(const QString& name) override
    {
        return make<LoggedProperty<VectorAnimationEnumProperty, const QString&>>(name);
    }
    std::unique_ptr<VectorAnimationBooleanProperty> booleanProperty(const QString& name) override
    {
        return make<LoggedProperty<VectorAnimationBooleanProperty, bool>>(name);
    }
    std::unique_ptr<VectorAnimationColorProperty> colorProperty(const QString& name) override
    {
        return make<LoggedProperty<VectorAnimationColorProperty, QRgb>>(name);
    }
    std::unique_ptr<VectorAnimationTriggerProperty> triggerProperty(const QString& name) override
    {
        return make<LoggedTrigger>(name);
    }
    void advance() override { _runtime.log << QStringLiteral("advance"); }

private:
    // Names listed in missing yield null, as for a file without that property. The set is
    // consulted at each request, so a later change doesn't affect handles already given out.
    template <typename P> std::unique_ptr<P> make(const QString& name)
    {
        if (_runtime.missing.contains(name)) {
            return nullptr;
        }
        return std::make_unique<P>(_runtime, name);
    }
    Runtime& _runtime;
};

class RecordingLoader final : public VectorAnimationFileLoader {
public:
    RecordingLoader(Runtime& runtime, QString path)
        : _runtime(runtime)
        , _path(std::move(path))
    {
    }
    ~RecordingLoader() override { _runtime.log << QStringLiteral("release loader"); }
    [[nodiscard]] QString assetPath() const override { return _path; }

private:
    Runtime& _runtime;
    QString _path;
};

} // namespace

void FakeVectorAnimationRuntime::View::finishLoading(bool withInstance)
{
    // State and instance are both set before the signal, so a slot that reads them sees the
    // finished result.
    _state = State::loaded;
    _instance = withInstance ? &_runtime.instance() : nullptr;
    Q_EMIT stateChanged();
}

FakeVectorAnimationRuntime::FakeVectorAnimationRuntime()
    : _instance(std::make_unique<LoggedInstance>(*this))
{
    // Registers the fake first and then drops the memoised initialisation, so the next one runs
    // against this object.
    VectorAnimationRuntime::setInstance(this);
    StudentAvatarRiveRuntime::resetForTesting();
}

FakeVectorAnimationRuntime::~FakeVectorAnimationRuntime()
{
    VectorAnimationRuntime::setInstance(nullptr);
    StudentAvatarRiveRuntime::resetForTesting();
    // Also withdraws any asset listing a test has forced, which would otherwise carry over into
    // the next test.
    StudentAvatarRiveRuntime::setAssetListedForTesting(std::nullopt);
}

std::unique_ptr<VectorAnimationFileLoader> FakeVectorAnimationRuntime::fileLoader(const QString& assetPath)
{
    ++loaderCount;
    loadedAssets << assetPath;
    return std::make_unique<RecordingLoader>(*this, assetPath);
}

// The loader is not looked at; the options and the view are kept for the test. lastView is a plain
// pointer and does not keep the view alive.
VectorAnimationView* FakeVectorAnimationRuntime::createView(
    VectorAnimationFileLoader&, const VectorAnimationViewOptions& options, QWidget* parent)
{
    lastOptions = options;
    lastView = new View(*this, parent);
    return lastView;
}

} // namespace orvu::test
