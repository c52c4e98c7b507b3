/*
 * Keeps an ordered list of documents and the key of the active one. The active key names a listed
 * document as long as there is one and is unset when the list is empty; each change restores this
 * before changed() goes out, so listeners can read the state at once. After dispose() the changing
 * methods do nothing, while the getters still answer.
 */
#include "state/study/study_workspace_tab_controller.h"

namespace orvu {

StudyWorkspaceTabController::StudyWorkspaceTabController(QList<AssistantStudyDocument> documents, QObject* parent)
    : QObject(parent)
{
    // The first document with a key wins: keys a, b, a leave a, b.
    for (AssistantStudyDocument& document : documents) {
        if (!contains(document.key)) {
            _documents.append(std::move(document));
        }
    }
    if (!_documents.isEmpty()) {
        _activeKey = _documents.first().key;
    }
}

qsizetype StudyWorkspaceTabController::_indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < _documents.size(); ++i) {
        if (_documents[i].key == key) {
            return i;
        }
    }
    return -1;
}

bool StudyWorkspaceTabController::contains(const QString& key) const { return _indexOf(key) >= 0; }

void StudyWorkspaceTabController::add(const AssistantStudyDocument& document)
{
    if (_disposed) {
        return;
    }
    const bool known = contains(document.key);
    if (known && _activeKey == document.key) {
        return;
    }
    // A known document is activated as it stands in the list; the one passed in does not replace
    // it.
    if (!known) {
        _documents.append(document);
    }
    _activeKey = document.key;
    Q_EMIT changed();
}

void StudyWorkspaceTabController::remove(const QString& key)
{
    const qsizetype index = _indexOf(key);
    if (_disposed || index < 0) {
        return;
    }
    _documents.removeAt(index);
    if (_activeKey == key) {
        if (_documents.isEmpty()) {
            _activeKey.reset();
        } else {
            // After the removal, index points at the right-hand neighbour. In a, b, c, removing
            // the active b picks c; removing the active c gives min(2, 1) = 1, which is b.
            _activeKey = _documents[std::min(index, _documents.size() - 1)].key;
        }
    }
    Q_EMIT changed();
}

void StudyWorkspaceTabController::moveBefore(const QString& key, const QString& targetKey)
{
    const qsizetype from = _indexOf(key);
    if (_disposed || key == targetKey || from < 0 || !contains(targetKey)) {
        return;
    }
    AssistantStudyDocument moved = _documents.takeAt(from);
    // The target is looked up after the removal, which may have shifted it. Moving a before c in
    // a, b, c finds c at 1 and gives b, a, c; the earlier index 2 would put a last.
    _documents.insert(_indexOf(targetKey), std::move(moved));
    Q_EMIT changed();
}

void StudyWorkspaceTabController::activate(const QString& key)
{
    if (_disposed || !contains(key) || _activeKey == key) {
        return;
    }
    _activeKey = key;
    Q_EMIT changed();
}

void StudyWorkspaceTabController::dispose() { _disposed = true; }

} // namespace orvu
