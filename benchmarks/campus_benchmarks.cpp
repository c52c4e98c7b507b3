/*
 * Times the directory search over generated teachers and organisations, as one keystroke would
 * trigger it. The records are derived from their index, so each run scores the same data. Caches
 * are cleared and then filled by an untimed pass, after which the loop counts the matches for a
 * fixed query.
 */
#include "services/campus/directory_search.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace orvu;

// The name formula below counts on 8 surnames and 9 given names; changing either list means
// changing its divisor 72 as well.
const QStringList kSurnames { QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
    QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄") };
const QStringList kGiven { QStringLiteral("小明"), QStringLiteral("晓华"), QStringLiteral("建国"),
    QStringLiteral("文静"), QStringLiteral("子涵"), QStringLiteral("思远"), QStringLiteral("一鸣"),
    QStringLiteral("雨欣"), QStringLiteral("浩然") };

QList<OfficialTeacherProfile> teachers(int count)
{
    QList<OfficialTeacherProfile> list;
    for (int i = 0; i < count; ++i) {
        OfficialTeacherProfile p;
        // Surname, given name and suffix together make each name unique. For i = 75: 75 % 8 picks
        // 刘, 75 / 8 = 9 wraps to 小明, and 75 / 72 = 1 gives 刘小明1.
        p.name = kSurnames.at(i % kSurnames.size()) + kGiven.at((i / kSurnames.size()) % kGiven.size())
            + QString::number(i / 72);
        p.nameEn = QStringLiteral("Teacher %1 Name%2").arg(i % 97).arg(i);
        p.email = QStringLiteral("t%1@orvu.edu").arg(i);
        p.title = i % 3 == 0 ? QStringLiteral("教授") : QStringLiteral("副教授");
        // Forty units shared by all teachers, named like the first forty organisations below.
        p.unitNames = { QStringLiteral("学院%1").arg(i % 40) };
        p.academicEn = QStringLiteral("Research area %1").arg(i % 50);
        list.append(p);
    }
    return list;
}

QList<CampusDirectoryOrganization> organizations(int count)
{
    QList<CampusDirectoryOrganization> list;
    for (int i = 0; i < count; ++i) {
        CampusDirectoryOrganization o;
        o.id = QStringLiteral("org-%1").arg(i);
        o.nameCn = QStringLiteral("学院%1").arg(i);
        o.nameEn = QStringLiteral("School %1").arg(i);
        o.office = QStringLiteral("行政楼 %1").arg(i);
        o.phones = { QStringLiteral("0755-8801 %1").arg(1000 + i) };
        o.emails = { QStringLiteral("office%1@orvu.edu").arg(i) };
        o.responsibilities = { QStringLiteral("教学管理"), QStringLiteral("学生事务") };
        // A contact with its two names; the remaining fields stay empty.
        o.contacts = { { QStringLiteral("办公室%1").arg(i), QStringLiteral("Office %1").arg(i), {}, {}, {}, {} } };
        list.append(o);
    }
    return list;
}

// One keystroke of the directory page: every organisation and every teacher scored against the
// query, after one warm-up pass over the same values.
void scoreEverythingForOneKeystroke(benchmark::State& state)
{
    // The first argument is the number of teachers, the second the number of organisations.
    const QList<OfficialTeacherProfile> people = teachers(int(state.range(0)));
    const QList<CampusDirectoryOrganization> units = organizations(int(state.range(1)));
    // Latin letters against Chinese names: this is how 王小明 begins when written in pinyin.
    const QString query = QStringLiteral("wangx");
    // Starts from the same state whatever ran before; without it, a run could profit from entries
    // left by an earlier one.
    DirectorySearch::clearAliasCaches();
    for (const auto& p : people) {
        benchmark::DoNotOptimize(DirectorySearch::scoreTeacher(p, query));
    }
    for (const auto& o : units) {
        benchmark::DoNotOptimize(DirectorySearch::scoreOrganization(o, query));
    }
    for (auto _ : state) {
        int matches = 0;
        for (const auto& p : people) {
            // A lower score is a better match and kNoMatch is the limit, so the comparison adds 1
            // for a hit and 0 otherwise.
            matches += DirectorySearch::scoreTeacher(p, query) < DirectorySearch::kNoMatch;
        }
        for (const auto& o : units) {
            matches += DirectorySearch::matchesOrganization(o, query);
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(scoreEverythingForOneKeystroke)->Args({ 1500, 200 })->Args({ 60, 200 })->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
