#include "models/campus/campus_place.h"

#include <QRegularExpression>

namespace orvu {

namespace {

CampusPlace place(const char* id, const char* code, const char* name, const char* englishName, const char* description,
    std::initializer_list<const char*> aliases)
{
    CampusPlace p { QString::fromUtf8(id), QString::fromUtf8(code), QString::fromUtf8(name),
        QString::fromUtf8(englishName), QString::fromUtf8(description), {} };
    for (const char* alias : aliases) {
        p.aliases.append(QString::fromUtf8(alias));
    }
    return p;
}

} // namespace

QString CampusPlace::displayName() const { return code.isEmpty() ? name : code + QStringLiteral(" · ") + name; }

QString CampusPlace::normalized(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    return text.trimmed().toLower().remove(separators);
}

bool CampusPlace::matches(const QString& query) const
{
    const QString q = normalized(query);
    if (q.isEmpty()) {
        return true;
    }
    const QString c = normalized(code);
    if (!c.isEmpty() && q.startsWith(c)) {
        return true;
    }
    QStringList candidates { code, name, englishName };
    candidates += aliases;
    for (const QString& candidate : candidates) {
        if (normalized(candidate).contains(q)) {
            return true;
        }
    }
    return false;
}

QList<CampusPlace> CampusPlace::search(const QString& query)
{
    const int limit = query.trimmed().isEmpty() ? 8 : 12;
    QList<CampusPlace> results;
    for (const CampusPlace& p : builtIn()) {
        if (results.size() >= limit) {
            break;
        }
        if (p.matches(query)) {
            results.append(p);
        }
    }
    return results;
}

const QList<CampusPlace>& CampusPlace::builtIn()
{
    static const QList<CampusPlace> places {
        place("t1", "T1", "师雅楼", "Business and Management Building", "位于教学区东南侧，靠近大学会堂和行政楼一侧。",
            { "工商管理楼", "business", "management" }),
        place("t2", "T2", "人文楼", "Humanities Building", "位于 T1 西侧、T3 东侧，教学区南侧道路附近。",
            { "humanities" }),
        place("t3", "T3", "格物楼", "Science Building", "位于教学区南侧，T2 西侧、V25 东侧。", { "科学楼", "science" }),
        place(
            "t4", "T4", "教学楼", "Teaching Building", "位于学习资源中心北侧、校园湖西北侧。", { "teaching building" }),
        place("t5", "T5", "教学楼", "Teaching Building", "位于 T4 西侧、学习资源中心北侧。", { "teaching building" }),
        place("t6", "T6", "教学楼", "Teaching Building", "位于 T5 西南侧、T7 东侧，靠近学习资源中心。",
            { "teaching building" }),
        place("t7", "T7", "教学楼", "Teaching Building", "位于 T6 西侧、T8 东侧。", { "teaching building" }),
        place("t8", "T8", "博简楼", "CEFC Building", "位于 T7 西侧、T29 东北侧。", { "cefc" }),
        place("t29", "T29", "教学楼", "Teaching Building", "位于 T8 西南侧、V24 东侧。", { "teaching building" }),
        place("lrc", "LRC", "学习资源中心", "Learning Resource Centre", "位于教学区东侧，T4\u2013T7 南侧、校园湖西侧。",
            { "图书馆", "library", "learning resource center" }),
        place("administration", "", "行政楼", "Administration Building", "位于校园东南侧，大学会堂东侧。",
            { "administration" }),
        place("university-hall", "", "大学会堂", "University Hall", "位于行政楼西侧、体育馆东北侧。",
            { "university hall" }),
        place("sports-complex", "", "体育馆", "Sports Complex", "位于教学区南侧、大学会堂西南侧，靠近金同路。",
            { "gym", "gymnasium", "sports complex" }),
        place("performance-theatre", "", "演艺厅", "Performance Theatre", "位于校园湖东南侧、大学会堂北侧。",
            { "theatre", "theater" }),
        place("arts-hall", "", "艺馨厅", "Arts Hall", "位于校园东北侧，V16 东北方向。", { "arts hall" }),
        place("creative-clusters", "", "文化创意群落", "Cultural Creativity Clusters",
            "位于校园湖东侧、演艺厅东北方向。", { "cultural creativity clusters" }),
        place("sports-park", "", "体育公园", "Sports Park", "位于校园西北区域、一期宿舍区东侧。",
            { "操场", "运动场", "sports park" }),
        place("ias", "", "高等研究院", "Institute for Advanced Study", "位于校园最西北侧、一期宿舍区北侧。",
            { "ias", "institute for advanced study" }),
        place("dorm-d1-d6", "D1\u2013D6", "一期宿舍区", "Phase 1 Residential Area",
            "位于校园西北侧环形住宿区，体育公园西侧。", { "d1", "d2", "d3", "d4", "d5", "d6", "宿舍" }),
        place("dorm-v15-v23", "V15\u2013V23", "宿舍区", "Residential Area", "位于教学楼 T4\u2013T8 北侧和西侧。",
            { "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "宿舍" }),
        place("dorm-v24-v29", "V24\u2013V29", "宿舍区", "Residential Area", "位于教学区西南侧、金同路北侧。",
            { "v24", "v25", "v26", "v27", "v28", "v29", "宿舍" }),
    };
    return places;
}

} // namespace orvu
