/*
 * Starts the desktop widget in one of two modes: it renders a single entry to an image file and
 * exits, or it opens the widget window and runs the event loop. Both modes share the option parser
 * and the provider, which is built from the container option. Exit code 2 stands for a bad
 * argument and 1 for an image that could not be written.
 */
#include "widget_provider.h"
#include "widget_view.h"
#include "widget_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>

#include <cstdio>

using namespace orvu::widget;

int main(int argc, char** argv)
{
    // The headless render needs no display.
    bool render = false;
    // The arguments are scanned by hand because QApplication picks its platform plugin while it is
    // constructed, before the parser can run. The prefix test covers both "--render out.png" and
    // "--render=out.png".
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--render")) {
            render = true;
        }
    }
    // A platform already chosen in the environment wins over the offscreen default.
    if (render && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvu-widget"));
    QApplication::setOrganizationName(QStringLiteral("orvu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("掌上ORVU desktop widget"));
    parser.addHelpOption();
    const QCommandLineOption renderOption(
        QStringLiteral("render"), QStringLiteral("Render one entry to a PNG file and exit."), QStringLiteral("png"));
    const QCommandLineOption familyOption(QStringLiteral("family"),
        QStringLiteral("small, medium, large or extraLarge."), QStringLiteral("family"), QStringLiteral("small"));
    const QCommandLineOption contentOption(QStringLiteral("content"),
        QStringLiteral("overview, deadlines or schedule."), QStringLiteral("content"), QStringLiteral("overview"));
    const QCommandLineOption containerOption(
        QStringLiteral("container"), QStringLiteral("Shared container folder."), QStringLiteral("dir"));
    const QCommandLineOption nowOption(
        QStringLiteral("now"), QStringLiteral("The entry's date (RFC 3339)."), QStringLiteral("instant"));
    const QCommandLineOption previewOption(QStringLiteral("preview"), QStringLiteral("Show the gallery preview data."));
    parser.addOptions({ renderOption, familyOption, contentOption, containerOption, nowOption, previewOption });
    // Handles --help and unknown options itself by printing a message and ending the process, so
    // the code below sees only arguments that parsed.
    parser.process(app);

    // Without --container the value is empty, which makes the provider fall back to the user's
    // shared container.
    const OrvuWidgetProvider provider(parser.value(containerOption));
    if (parser.isSet(renderOption)) {
        // The option defaults, small and overview, make both lookups succeed when the options are
        // left out.
        const auto family = familyFromName(parser.value(familyOption));
        const auto content = contentFromRawValue(parser.value(contentOption));
        if (!family || !content) {
            std::fprintf(stderr, "unknown family or content\n");
            return 2;
        }
        QDateTime now = QDateTime::currentDateTimeUtc();
        if (parser.isSet(nowOption)) {
            now = parseRfc3339(parser.value(nowOption));
            if (!now.isValid()) {
                std::fprintf(stderr, "--now must be an RFC 3339 date-time\n");
                return 2;
            }
        }
        const OrvuWidgetEntry entry
            = provider.snapshot(OrvuWidgetConfigurationIntent { *content }, parser.isSet(previewOption), now);
        const OrvuWidgetView view(entry, *family);
        // QImage::save takes the file format from the path's suffix, so a path without a known
        // image suffix fails here.
        if (!view.render().save(parser.value(renderOption))) {
            std::fprintf(stderr, "could not write the PNG\n");
            return 1;
        }
        return 0;
    }

    // Given on the command line, the size and the content are the window's choice from then on.
    const auto family = familyFromName(parser.value(familyOption));
    const auto content = contentFromRawValue(parser.value(contentOption));
    // Only options really given are checked and passed on. The parser's defaults must not reach
    // the window, or they would override its own choice at every start.
    if ((parser.isSet(familyOption) && !family) || (parser.isSet(contentOption) && !content)) {
        std::fprintf(stderr, "unknown family or content\n");
        return 2;
    }
    // Size and content are set before show, so the window first appears with them.
    OrvuWidgetWindow window(provider);
    if (parser.isSet(familyOption)) {
        window.setFamily(*family);
    }
    if (parser.isSet(contentOption)) {
        window.setContent(*content);
    }
    window.show();
    return app.exec();
}
