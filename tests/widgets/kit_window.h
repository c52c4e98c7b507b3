/*
 * Gives a test a themed window on screen, with a navigator filling it and an empty root page to
 * build on; the constructor does all the setup.
 */
#pragma once

#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace orvu::test {

// A themed top-level window holding a navigator with a plain root page, shown on screen.
struct KitWindow {
    // Must stay declared before navigator, whose initialiser takes its address. As the navigator's
    // parent it also deletes it.
    QWidget window;
    OrvuNavigator* navigator;
    QWidget* page;

    explicit KitWindow(QSize size = { 900, 640 }, OrvuThemeData theme = AppTheme::light())
        : navigator(new OrvuNavigator(&window))
        , page(new QWidget)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        page->setObjectName(QStringLiteral("root-page"));
        navigator->setRootPage(page);
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(std::move(theme)));
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace orvu::test
