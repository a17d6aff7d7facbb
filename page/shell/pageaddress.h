#pragma once

#include <QString>

namespace zorv {

enum class PageRole { Widget, Overlay };

// Developer previews render one screen alone; they are chosen before the role is looked at.
enum class PreviewRoute { None, Editor, Core, Recharge, Settings };

// How a page address ("index.html?window=widget", "index.html#core-preview") is booted.
struct PageAddress {
    PageRole role = PageRole::Overlay;
    PreviewRoute preview = PreviewRoute::None;
    // Widget parameters: "loading=true" starts the core as working; "coreSize" is clamped to 32..240.
    bool loading = false;
    double coreSize = 60;

    static PageAddress parse(const QString &address);
};

QString roleName(PageRole role);
// "core", "settings", ...; empty when the page is not a preview.
QString previewName(PreviewRoute preview);

} // namespace zorv
