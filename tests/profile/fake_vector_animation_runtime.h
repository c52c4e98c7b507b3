#pragma once

#include "platform/vector_animation_runtime.h"
#include "widgets/student_avatar_rive_runtime.h"

#include <QSet>
#include <QStringList>

#include <memory>

namespace orvu::test {

// A vector-animation runtime that records what the program asks of it: every property set, every
// advance, every trigger fired, in one log ("mood=happy", "advance", "reduceMotion=true").
// Installed as the process runtime while it lives; the memoised initialisation is forgotten on both
// ends so each test starts afresh.
class FakeVectorAnimationRuntime final : public VectorAnimationRuntime {
public:
    struct Instance;

    class View final : public VectorAnimationView {
    public:
        View(FakeVectorAnimationRuntime& runtime, QWidget* parent)
            : VectorAnimationView(parent)
            , _runtime(runtime)
        {
        }
        [[nodiscard]] State state() const override { return _state; }
        [[nodiscard]] VectorAnimationViewModelInstance* viewModelInstance() const override { return _instance; }
        // Reports loaded, with the runtime's instance unless the file has none.
        void finishLoading(bool withInstance = true);
        void fail()
        {
            _state = State::failed;
            Q_EMIT stateChanged();
        }

    private:
        FakeVectorAnimationRuntime& _runtime;
        State _state = State::loading;
        VectorAnimationViewModelInstance* _instance = nullptr;
    };

    bool ready = true;
    int initializeCalls = 0;
    int loaderCount = 0;
    QStringList loadedAssets;
    QStringList log;
    // Properties the file lacks.
    QSet<QString> missing;
    View* lastView = nullptr;

    FakeVectorAnimationRuntime();
    ~FakeVectorAnimationRuntime() override;

    [[nodiscard]] QCoro::Task<bool> initialize() override
    {
        ++initializeCalls;
        co_return ready;
    }
    [[nodiscard]] std::unique_ptr<VectorAnimationFileLoader> fileLoader(const QString& assetPath) override;
    [[nodiscard]] VectorAnimationView* createView(
        VectorAnimationFileLoader& loader, const VectorAnimationViewOptions& options, QWidget* parent) override;

    [[nodiscard]] VectorAnimationViewModelInstance& instance() { return *_instance; }
    VectorAnimationViewOptions lastOptions;

private:
    std::unique_ptr<VectorAnimationViewModelInstance> _instance;
};

} // namespace orvu::test
