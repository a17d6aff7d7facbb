#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QVector3D>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace zorv {

class CoreStage;

// The colours the stage draws a core in. Agents whose accent is missing or nearly grey get the
// stage's own palette: a grey core reads as switched off.
struct CorePalette {
    QColor primary;
    QColor secondary;
    QColor glow;
    bool isDefault = true;

    static CorePalette defaults();
    // From an agent's `frontend_info.visuals` colours, each "#RRGGBB" with the "#" optional and
    // blanks around ignored.
    static CorePalette ofVisuals(const QString &accent, const QString &secondary, const QString &glow);

    bool operator==(const CorePalette &) const = default;
};

// Lowers the stage's drawing resolution on machines that cannot keep up. The cap starts at 2 and
// only ever steps down (2, 1.5, 1.25, 1): stepping back up would make a slow machine oscillate.
class PixelRatioGovernor {
public:
    static constexpr int warmUpFrames = 20;          // shader compilation and first uploads
    static constexpr double stallMilliseconds = 120; // a stall is not the steady frame rate
    static constexpr double windowMilliseconds = 450;
    static constexpr double budgetMilliseconds = 20;

    double cap() const { return m_cap; }
    double effectiveRatio(double deviceRatio) const { return std::min(deviceRatio, m_cap); }
    // One drawn frame and how long it took; true when the cap stepped down.
    bool frame(double milliseconds);

private:
    double m_cap = 2;
    int m_framesSeen = 0;
    double m_windowSum = 0;
    int m_windowFrames = 0;
};

// Tells a click on a cube from a drag of the view: a press released within 5 px of where it
// started is a click; once the pointer has gone further the gesture is a drag for good.
class ClickTracker {
public:
    static constexpr double slop = 5;

    void press(QPointF position);
    // True while the gesture counts as a drag.
    bool move(QPointF position);
    // True when the whole gesture was a click. Ends the gesture.
    bool release(QPointF position);
    bool pressed() const { return m_pressed; }
    bool dragging() const { return m_dragging; }

private:
    QPointF m_start;
    bool m_pressed = false;
    bool m_dragging = false;
};

// What a screen asks the stage to show while it is on screen. Declared in the screen:
//   CoreStageClaim { stage: page.customize.stage; active: screen.visible; visuals: agent.frontend_info.visuals
//                    pets: ids; petLabels: labels; box: coreArea; fill: 0.78; selectable: true
//                    onPetSelected: (id) => ... }
// It holds the stage while active and lets it go when inactive or destroyed.
class CoreStageClaim : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zorv::CoreStage *stage READ stage WRITE setStage NOTIFY stageChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The agent's visuals: `accent_color`, `accent_color_secondary`, `glow_color` (or `accent`,
    // `secondary`, `glow`); null for none.
    Q_PROPERTY(QVariant visuals READ visuals WRITE setVisuals NOTIFY visualsChanged)
    Q_PROPERTY(QStringList pets READ pets WRITE setPets NOTIFY petsChanged)
    Q_PROPERTY(QVariantMap petLabels READ petLabels WRITE setPetLabels NOTIFY petLabelsChanged)
    Q_PROPERTY(Emphasis emphasis READ emphasis WRITE setEmphasis NOTIFY emphasisChanged)
    Q_PROPERTY(double power READ power WRITE setPower NOTIFY powerChanged)
    Q_PROPERTY(QQuickItem *box READ box WRITE setBox NOTIFY placementChanged)
    Q_PROPERTY(double fill READ fill WRITE setFill NOTIFY placementChanged)
    Q_PROPERTY(QQuickItem *clear READ clear WRITE setClear NOTIFY placementChanged)
    // Whether a click on a cube selects it (and the tooltip offers to open the package).
    Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)
public:
    enum Emphasis { Core, Pets };
    Q_ENUM(Emphasis)

    explicit CoreStageClaim(QObject *parent = nullptr);
    ~CoreStageClaim() override;

    CoreStage *stage() const { return m_stage; }
    void setStage(CoreStage *stage);
    bool active() const { return m_active; }
    void setActive(bool active);
    QVariant visuals() const { return m_visuals; }
    void setVisuals(const QVariant &visuals);
    QStringList pets() const { return m_pets; }
    void setPets(const QStringList &pets);
    QVariantMap petLabels() const { return m_petLabels; }
    void setPetLabels(const QVariantMap &labels);
    Emphasis emphasis() const { return m_emphasis; }
    void setEmphasis(Emphasis emphasis);
    double power() const { return m_power; }
    void setPower(double power);
    QQuickItem *box() const;
    void setBox(QQuickItem *box);
    double fill() const { return m_fill; }
    void setFill(double fill);
    QQuickItem *clear() const;
    void setClear(QQuickItem *clear);
    bool selectable() const { return m_selectable; }
    void setSelectable(bool selectable);

    CorePalette palette() const;
    // The tooltip's label of a cube: its label, or its id.
    QString labelOf(const QString &petId) const;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void stageChanged();
    void activeChanged();
    void visualsChanged();
    void petsChanged();
    void petLabelsChanged();
    void emphasisChanged();
    void powerChanged();
    void placementChanged();
    void selectableChanged();
    // The cube under the pointer; empty when the pointer leaves it.
    void hovered(const QString &petId);
    void petSelected(const QString &petId);

private:
    void updateRegistration();

    QPointer<CoreStage> m_stage;
    QPointer<CoreStage> m_registeredWith;
    bool m_active = true;
    bool m_complete = true; // false only between classBegin and componentComplete
    QVariant m_visuals;
    QStringList m_pets;
    QVariantMap m_petLabels;
    Emphasis m_emphasis = Core;
    double m_power = 1;
    QPointer<QQuickItem> m_box;
    double m_fill = 0.72;
    QPointer<QQuickItem> m_clear;
    bool m_selectable = false;

    friend class CoreStage;
};

// The shared animated stage behind the screens of one window: an agent's core and one cube per
// package. Screens claim it (CoreStageClaim); the latest live claim is shown. The view
// (CoreStageView) draws what this says and hands the pointer back.
class CoreStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per window, owned by the page's customize domain")
    Q_PROPERTY(zorv::CoreStageClaim *current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool claimed READ claimed NOTIFY currentChanged)
    // Whether the scene exists: from a claim until the fade-out after the last release ends.
    Q_PROPERTY(bool rendering READ rendering NOTIFY renderingChanged)
    Q_PROPERTY(double opacityTarget READ opacityTarget NOTIFY currentChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration NOTIFY currentChanged)
    Q_PROPERTY(int fadeInDuration READ fadeInDuration CONSTANT)
    Q_PROPERTY(int fadeOutDuration READ fadeOutDuration CONSTANT)
    // False where Qt Quick 3D cannot draw (the software backend) or failed to load.
    Q_PROPERTY(bool threeDimensional READ threeDimensional NOTIFY threeDimensionalChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

    // What is shown; kept after a release so the fade-out still shows it.
    Q_PROPERTY(QColor primary READ primary NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor glow READ glow NOTIFY paletteChanged)
    Q_PROPERTY(bool defaultPalette READ defaultPalette NOTIFY paletteChanged)
    Q_PROPERTY(QStringList pets READ pets NOTIFY petsChanged)
    Q_PROPERTY(bool selectable READ selectable NOTIFY selectableChanged)
    Q_PROPERTY(zorv::CoreStageClaim::Emphasis emphasis READ emphasis NOTIFY emphasisChanged)
    // Where the core sits, in window coordinates; it is a circle of this rectangle's width.
    Q_PROPERTY(QRectF coreRect READ coreRect NOTIFY coreRectChanged)
    // The part of the window the 3D scene draws in: the core, its orbits and its cubes, clipped to
    // the window. Drawing only there keeps a software renderer's frame short.
    Q_PROPERTY(QRectF sceneRect READ sceneRect NOTIFY sceneRectChanged)
    // How far the eye is in front of the core's plane, in window pixels.
    Q_PROPERTY(double cameraDistance READ cameraDistance NOTIFY sceneRectChanged)
    // The part of the window beside the layout's sidebar, set by the layout, and what of the
    // window the scene may show in, in window coordinates: that part, or the whole window without
    // one. The cubes pass behind the sidebar instead of showing through it.
    Q_PROPERTY(QQuickItem *openArea READ openArea WRITE setOpenArea NOTIFY openAreaChanged)
    Q_PROPERTY(QRectF clipRect READ clipRect NOTIFY clipRectChanged)

    // Animation: seconds of scene time, and the emphasis (0 core … 1 pets) and power (0 … 1)
    // easing towards the claim's values. They change once per frame.
    Q_PROPERTY(double time READ time NOTIFY frameAdvanced)
    Q_PROPERTY(double emphasisLevel READ emphasisLevel NOTIFY frameAdvanced)
    Q_PROPERTY(double powerLevel READ powerLevel NOTIFY frameAdvanced)
    Q_PROPERTY(double turn READ turn NOTIFY frameAdvanced)
    // The pixel ratio the scene draws at: the device's, capped by the governor.
    Q_PROPERTY(double renderRatio READ renderRatio NOTIFY renderRatioChanged)

    // Pointer and tooltip.
    Q_PROPERTY(QString hoveredPet READ hoveredPet NOTIFY hoverChanged)
    Q_PROPERTY(QString tooltipLabel READ tooltipLabel NOTIFY hoverChanged)
    Q_PROPERTY(bool tooltipOffersOpen READ tooltipOffersOpen NOTIFY hoverChanged)
    Q_PROPERTY(QPointF pointer READ pointer NOTIFY pointerChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY pointerChanged)
public:
    static constexpr int fadeInMilliseconds = 420;
    static constexpr int fadeOutMilliseconds = 240;
    static constexpr double maxFrameStep = 1.0 / 20;
    static constexpr double tooltipOffsetX = 18;
    static constexpr double tooltipOffsetY = 14;
    static constexpr double tooltipMargin = 8;
    // The eye sits this many window heights in front of the core's plane: a 30° field of view
    // across the whole window.
    static constexpr double cameraDistancePerWindowHeight = 1.8660254;
    // After the scene is gone, how long the window gets to drop it before its caches are freed.
    static constexpr int resourceReleaseDelayMilliseconds = 300;

    explicit CoreStage(QObject *parent = nullptr);
    ~CoreStage() override;

    CoreStageClaim *current() const;
    bool claimed() const { return current() != nullptr; }
    bool rendering() const { return m_rendering; }
    double opacityTarget() const { return claimed() ? 1 : 0; }
    int fadeDuration() const { return claimed() ? fadeInMilliseconds : fadeOutMilliseconds; }
    int fadeInDuration() const { return fadeInMilliseconds; }
    int fadeOutDuration() const { return fadeOutMilliseconds; }
    bool threeDimensional() const { return m_threeDimensional; }
    QQuickWindow *window() const;
    void setWindow(QQuickWindow *window);

    QColor primary() const { return m_palette.primary; }
    QColor secondary() const { return m_palette.secondary; }
    QColor glow() const { return m_palette.glow; }
    bool defaultPalette() const { return m_palette.isDefault; }
    QStringList pets() const { return m_pets; }
    bool selectable() const { return m_selectable; }
    CoreStageClaim::Emphasis emphasis() const { return m_emphasis; }
    QRectF coreRect() const { return m_coreRect; }
    QRectF sceneRect() const { return m_sceneRect; }
    QQuickItem *openArea() const { return m_openArea; }
    void setOpenArea(QQuickItem *area);
    QRectF clipRect() const { return m_clipRect; }
    double cameraDistance() const { return m_cameraDistance; }

    double time() const { return m_time; }
    double emphasisLevel() const { return m_emphasisLevel; }
    double powerLevel() const { return m_powerLevel; }
    double turn() const { return m_turn; }
    double renderRatio() const;
    const PixelRatioGovernor &governor() const { return m_governor; }

    QString hoveredPet() const { return m_hoveredPet; }
    QString tooltipLabel() const;
    bool tooltipOffersOpen() const;
    QPointF pointer() const { return m_pointer; }
    bool dragging() const { return m_click.dragging(); }

    // The animation step for a frame that came `elapsedSeconds` after the previous one: a stalled
    // frame must not make the scene jump.
    static double frameStep(double elapsedSeconds);
    // Top-left corner of a tooltip of `size` for the pointer at `pointer`, kept inside `window`.
    Q_INVOKABLE static QPointF tooltipPosition(QPointF pointer, QSizeF size, QSizeF window);
    // The square the core is drawn in: fitted into `box` filling `fill` of its shorter side, or
    // above the top edge of `clear`, or in the middle half of the window.
    static QRectF placeCore(const QRectF &box, double fill, const QRectF &clear, const QSizeF &window);
    // Where the cube `index` of `count` floats at scene time `time`, in core radii from the
    // core's centre (x right, y up, z towards the viewer).
    Q_INVOKABLE static QVector3D petOffset(int index, int count, double time, double emphasisLevel);
    // Half the width and half the height, in core radii around the core's centre, that the scene
    // can cover on screen with `count` cubes, the eye `cameraDistance` radii in front of the core
    // and the cubes at rest (`petsForward` false) or put forward (true, or on the way there).
    static QSizeF sceneReach(int count, bool petsForward, double cameraDistance);
    // The scene's part of the window for the core at `coreRect`.
    static QRectF sceneRectFor(const QRectF &coreRect, int count, bool petsForward, const QSizeF &window);
    // Where the scene may show: `open`, or the whole window when it is empty.
    static QRectF clipRectFor(const QRectF &open, const QSizeF &window);

    // Where the centre of cube `index` lands in the window, and the half size of the square it
    // covers there, for the view of `viewSize` (the window) as the scene is drawn now: the core
    // turned by `turn`, the eye `cameraDistance` in front of the middle of the scene area.
    QPointF petOnScreen(int index, QSizeF viewSize, double *halfSize = nullptr, double *depth = nullptr) const;
    // The cube under a window point, the nearest to the eye when several are; "" for none.
    Q_INVOKABLE QString petAt(QPointF point, QSizeF viewSize) const;
    // While a scene asks for its own frames (a scene drawn elsewhere, one frame after the other),
    // the stage does not ask the window for a new frame after each one.
    void setScenePaced(bool paced) { m_scenePaced = paced; }

    // Pointer input from the view, in window coordinates, with the cube under the pointer ("" for
    // none). Ignored while nothing claims the stage.
    Q_INVOKABLE void pointerMoved(QPointF position, const QString &petUnderPointer);
    Q_INVOKABLE void pointerPressed(QPointF position, const QString &petUnderPointer);
    Q_INVOKABLE void pointerReleased(QPointF position);
    Q_INVOKABLE void pointerLeft();
    // The view could not load the 3D scene: draw in 2D from now on.
    Q_INVOKABLE void fallBackTo2D();

    // One frame, `elapsedSeconds` after the previous one. Called by the window's frame clock; public
    // so the animation can be stepped without a window.
    void advance(double elapsedSeconds);

signals:
    void currentChanged();
    void renderingChanged();
    void threeDimensionalChanged();
    void windowChanged();
    void paletteChanged();
    void petsChanged();
    void selectableChanged();
    void emphasisChanged();
    void coreRectChanged();
    void sceneRectChanged();
    void openAreaChanged();
    void clipRectChanged();
    void frameAdvanced();
    void renderRatioChanged();
    void hoverChanged();
    void pointerChanged();

private:
    friend class CoreStageClaim;
    void registerClaim(CoreStageClaim *claim);
    void releaseClaim(CoreStageClaim *claim);
    void claimChanged(CoreStageClaim *claim);
    void currentMayHaveChanged(CoreStageClaim *previous);
    void showClaim(CoreStageClaim *claim);
    void setHoveredPet(const QString &petId);
    void updateCoreRect();
    void updateSceneRect(const QSizeF &windowSize);
    // Frees what drawing the scene left behind in the window and in the heap, once it is gone.
    void releaseRenderResources();
    void updateFrameLoop();
    void onAfterAnimating();

    QList<QPointer<CoreStageClaim>> m_claims; // oldest first
    bool m_rendering = false;
    bool m_threeDimensional;
    QTimer m_fadeOut;
    QTimer m_resourceRelease;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QElapsedTimer m_sinceLastFrame;
    bool m_scenePaced = false;

    CorePalette m_palette = CorePalette::defaults();
    QStringList m_pets;
    bool m_selectable = false;
    CoreStageClaim::Emphasis m_emphasis = CoreStageClaim::Core;
    double m_power = 1;
    QRectF m_coreRect;
    QRectF m_sceneRect;
    double m_cameraDistance = 0;
    QPointer<QQuickItem> m_openArea;
    QRectF m_clipRect;

    double m_time = 0;
    double m_emphasisLevel = 0;
    double m_powerLevel = 1;
    double m_turn = 0;
    PixelRatioGovernor m_governor;

    QString m_hoveredPet;
    QString m_pressedPet;
    QPointF m_pointer;
    QPointF m_lastDragPoint;
    ClickTracker m_click;
};

} // namespace zorv
