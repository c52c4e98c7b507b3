#pragma once

#include "core/liveness.h"
#include "services/calendar/academic_calendar_service.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;

namespace orvu {

class PdfPageView;
class OrvuIconButton;
class PageTopBar;

// The registry office's academic calendar and class schedule, one at a time behind a selector.
// Both documents load when the page is first shown; the refresh action loads both again.
class AcademicCalendarPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("校历");
    static inline const QString kLoadingText = QStringLiteral("正在加载校历");
    static inline const QString kFailedTitle = QStringLiteral("校历加载失败");
    static inline const QString kFailedMessage = QStringLiteral("请检查网络后重试。");

    enum class State { idle, loading, failed, ready };

    explicit AcademicCalendarPage(QWidget* parent = nullptr);
    // Tests route the repository's traffic through a fake site.
    explicit AcademicCalendarPage(
        OfficialAcademicCalendarRepository::Options repositoryOptions, QWidget* parent = nullptr);
    ~AcademicCalendarPage() override;

    [[nodiscard]] State state() const { return _state; }
    [[nodiscard]] AcademicCalendarDocumentKind selectedKind() const { return _selected; }
    void selectKind(AcademicCalendarDocumentKind kind);
    // How many loads were started.
    [[nodiscard]] int loadCount() const { return _loadGeneration; }

    [[nodiscard]] PageTopBar* topBar() const { return _topBar; }
    [[nodiscard]] OrvuIconButton* refreshButton() const { return _refresh; }
    // While failed.
    [[nodiscard]] QPushButton* retryButton() const { return _retry; }
    // While ready.
    [[nodiscard]] QWidget* selector() const { return _selector; }
    [[nodiscard]] QAbstractButton* segment(AcademicCalendarDocumentKind kind) const;
    [[nodiscard]] PdfPageView* pdfView() const { return _pdfView; }

Q_SIGNALS:
    // Loading, failure, the documents, or another document shown.
    void bodyChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _reload();
    [[nodiscard]] QCoro::Task<> _runLoad(int generation);
    void _showLoading();
    void _showFailure();
    void _showDocuments();
    void _showSelectedDocument();
    void _applySelectorColors();
    void _setBody(QWidget* body);
    void _keysTo(QWidget* control);

    OfficialAcademicCalendarRepository::Options _repositoryOptions;
    std::optional<OfficialAcademicCalendarRepository> _repository;
    std::optional<AcademicCalendarSnapshot> _snapshot;
    AcademicCalendarDocumentKind _selected = AcademicCalendarDocumentKind::academicCalendar;
    State _state = State::idle;
    int _loadGeneration = 0;

    PageTopBar* _topBar;
    OrvuIconButton* _refresh;
    QWidget* _bodyHolder;
    QWidget* _body = nullptr;
    QPushButton* _retry = nullptr;
    QWidget* _selector = nullptr;
    QAbstractButton* _calendarSegment = nullptr;
    QAbstractButton* _scheduleSegment = nullptr;
    QWidget* _documentHolder = nullptr;
    PdfPageView* _pdfView = nullptr;
    // The keys were in the body when it was replaced, and wait on the refresh action for the new one.
    bool _keysParked = false;
    Liveness _alive;
};

} // namespace orvu
