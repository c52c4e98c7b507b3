#pragma once

namespace orvu {

// The assistant backend client of one window. The entry page and the root shell only hand it on
// to the mail tab.
class AiAssistantService {
public:
    virtual ~AiAssistantService() = default;
    // Closes the client; later calls do nothing.
    virtual void dispose() = 0;
};

// The makers' assistant backend. This build has no assistant subsystem: the client holds no
// connection, so closing it only marks it closed.
class RemoteAiAssistantService final : public AiAssistantService {
public:
    void dispose() override { _disposed = true; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

} // namespace orvu
