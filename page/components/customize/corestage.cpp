/*
 * Decides which claim a shared 3D stage shows, where it is drawn, how its cubes move and what the
 * pointer does to them. Claims register themselves once complete and active; the latest one is
 * current, and showClaim() copies its wishes into the stage. While rendering, each window frame
 * runs onAfterAnimating(), which measures the time, lets the governor lower the pixel ratio and
 * calls advance() to move and place everything. When the last claim goes, rendering continues
 * through a fade-out, then stops, and after a further delay the graphics resources are released.
 */
#include "corestage.h"

#include "colors.h"

#include <QLineF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv {
namespace {

// An agent's colour field read as six hexadecimal digits, or an invalid colour.
QColor sixDigitColor(const QString &field)
{
    // The number sign is optional and outer spaces are ignored, so "8b7cff" and " #8b7cff " read
    // the same.
    QStringView text = QStringView(field).trimmed();
    if (text.startsWith(u'#'))
        text = text.mid(1);
    // Shorthand such as "#fff" and eight-digit colours with alpha are refused; the caller replaces
    // an invalid colour.
    if (text.size() != 6)
        return {};
    return colorFromHex(u'#' + text.toString());
}

QString visualsField(const QVariantMap &visuals, const char *name, const char *shortName)
{
    // The long name wins whenever its key is present, even with an empty value; the short name is
    // read only when the long key is absent.
    const auto found = visuals.constFind(QLatin1String(name));
    return found != visuals.constEnd() ? found->toString() : visuals.value(QLatin1String(shortName)).toString();
}

// Qt Quick 3D needs the RHI: not the software backend (QT_QUICK_BACKEND=software). The requested
// backend is only settled once a window exists, so this is asked again when the view's window comes.
bool quick3DCanDraw()
{
    const QString backend = QQuickWindow::sceneGraphBackend();
    return QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi())
        && (backend.isEmpty() || backend == QLatin1String("rhi"));
}

// How the cubes float: one turn of the orbit, seen slightly from above, with a gentle bob.
constexpr double orbitSpeed = 0.3; // radians per second
// An angle in radians, about 19 degrees, used by orbitPoint() to tip the orbit.
constexpr double orbitTilt = 0.33;
constexpr double bobHeight = 0.13; // core radii
// Half the diagonal of a cube, in core radii, as the scene draws it hovered.
double cubeCorner(double emphasisLevel)
{
    // The edge is 0.2 radii, 0.26 at full emphasis, and 1.25 is the hover growth; half the
    // diagonal is then about 0.22 or 0.28 radii. petOnScreen() repeats these factors, so they have
    // to change together.
    return (0.2 + 0.06 * emphasisLevel) * 1.25 * std::numbers::sqrt3 / 2;
}

// A cube's place on its orbit at `angle`, without the bob.
QVector3D orbitPoint(double angle, int count, double emphasisLevel)
{
    // Up to six cubes circle at 1.85 radii and seven or more at 2.15, to give them room; full
    // emphasis adds 0.45 to either.
    const double radius = 1.85 + (count > 6 ? 0.3 : 0) + 0.45 * emphasisLevel;
    const double depth = radius * std::sin(angle);
    // The minus sign puts the near side of the orbit lower, as when seen from above. Emphasis
    // brings the whole ring 1.6 radii towards the viewer and a quarter radius down.
    return QVector3D(float(radius * std::cos(angle)),
                     float(-depth * std::sin(orbitTilt) - 0.25 * emphasisLevel),
                     float(depth * std::cos(orbitTilt) + 1.6 * emphasisLevel));
}

// Gives freed heap back to the system: a scene's worth of small blocks otherwise stays mapped.
void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QRectF sceneRectOf(const QQuickItem *item)
{
    // The null rectangle stands for "no such item": placeCore() and clipRectFor() then use their
    // fallbacks.
    if (!item || !item->window())
        return {};
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

// ----- CorePalette -------------------------------------------------------------------------------

CorePalette CorePalette::defaults()
{
    // The product's own violet, so an agent without colours still looks switched on.
    return {QColor(0x8b, 0x7c, 0xff), QColor(0x4f, 0x8d, 0xff), QColor(0xb7, 0xa6, 0xff), true};
}

CorePalette CorePalette::ofVisuals(const QString &accent, const QString &secondary, const QString &glow)
{
    const QColor primary = sixDigitColor(accent);
    // A grey accent, such as #808080 with saturation 0, counts as no colour at all. The whole
    // default palette is taken then, even if the other two fields are valid, so that colours of
    // two palettes are not mixed.
    if (!primary.isValid() || primary.hslSaturationF() < 0.1)
        return defaults();
    const QColor second = sixDigitColor(secondary);
    const QColor halo = sixDigitColor(glow);
    return {primary, second.isValid() ? second : primary, halo.isValid() ? halo : primary, false};
}

// ----- PixelRatioGovernor ------------------------------------------------------------------------

bool PixelRatioGovernor::frame(double milliseconds)
{
    // The first frames are left out of the measurement, as start-up work would make them look
    // slow.
    if (m_framesSeen < warmUpFrames) {
        ++m_framesSeen;
        return false;
    }
    // Written as a negation so that NaN is refused along with negative times. Long stalls are
    // skipped because a pause says nothing about drawing speed, and at a cap of 1 there is nothing
    // left to lower.
    if (!(milliseconds >= 0) || milliseconds > stallMilliseconds || m_cap <= 1)
        return false;
    m_windowSum += milliseconds;
    ++m_windowFrames;
    // The window is a span of measured time, not a number of frames, so slow and fast displays are
    // judged over equally long periods.
    if (m_windowSum < windowMilliseconds)
        return false;
    const double mean = m_windowSum / m_windowFrames;
    m_windowSum = 0;
    m_windowFrames = 0;
    if (mean <= budgetMilliseconds)
        return false;
    // One step down per slow window: a cap of 2 becomes 1.5, then 1.25, then 1. It is not raised
    // again here, which keeps the resolution from swinging back and forth.
    m_cap = m_cap > 1.5 ? 1.5 : m_cap > 1.25 ? 1.25 : 1;
    return true;
}

// ----- ClickTracker ------------------------------------------------------------------------------

void ClickTracker::press(QPointF position)
{
    m_start = position;
    m_pressed = true;
    m_dragging = false;
}

bool ClickTracker::move(QPointF position)
{
    // Once the pointer has gone beyond the slop the gesture stays a drag, even if it returns to
    // its starting point.
    if (m_pressed && !m_dragging && QLineF(m_start, position).length() > slop)
        m_dragging = true;
    return m_dragging;
}

bool ClickTracker::release(QPointF position)
{
    if (!m_pressed)
        return false;
    // The release position goes through move() too, so a jump that arrives only with the release
    // still counts as a drag.
    const bool click = !move(position);
    m_pressed = false;
    m_dragging = false;
    return click;
}

// ----- CoreStageClaim ----------------------------------------------------------------------------

CoreStageClaim::CoreStageClaim(QObject *parent) : QObject(parent) {}

CoreStageClaim::~CoreStageClaim()
{
    // Done in the destructor body, while this is still a complete CoreStageClaim: the stage may
    // emit hovered() on it as it lets go.
    if (m_registeredWith)
        m_registeredWith->releaseClaim(this);
}

void CoreStageClaim::componentComplete()
{
    // Registration waits for this point so that the stage does not show a claim whose QML
    // properties are only partly set.
    m_complete = true;
    updateRegistration();
}

void CoreStageClaim::updateRegistration()
{
    // The one rule for being registered: complete, active and with a stage. The setters just
    // change an input and call this again.
    CoreStage *wanted = m_complete && m_active ? m_stage.data() : nullptr;
    if (m_registeredWith == wanted)
        return;
    if (m_registeredWith)
        m_registeredWith->releaseClaim(this);
    // Set before registerClaim(), whose signals can lead to this claim's setters; their changes
    // then already reach the new stage.
    m_registeredWith = wanted;
    if (wanted)
        wanted->registerClaim(this);
}

void CoreStageClaim::setStage(CoreStage *stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    updateRegistration();
    emit stageChanged();
}

void CoreStageClaim::setActive(bool active)
{
    if (m_active == active)
        return;
    // Switching a claim off and on again registers it anew, which puts it on top of the others.
    m_active = active;
    updateRegistration();
    emit activeChanged();
}

// Each change reaches the stage, which redraws only when this claim is the one shown.
#define ZORV_CLAIM_SETTER(setter, member, type, signal)                                                      \
    void CoreStageClaim::setter(type value)                                                                    \
    {                                                                                                          \
        if (member == value)                                                                                   \
            return;                                                                                            \
        member = value;                                                                                        \
        emit signal();                                                                                         \
        if (m_registeredWith)                                                                                  \
            m_registeredWith->claimChanged(this);                                                              \
    }

// The setters made here stop at an equal value, so a binding that evaluates to the same result
// does not disturb the stage.
ZORV_CLAIM_SETTER(setVisuals, m_visuals, const QVariant &, visualsChanged)
ZORV_CLAIM_SETTER(setPets, m_pets, const QStringList &, petsChanged)
ZORV_CLAIM_SETTER(setPetLabels, m_petLabels, const QVariantMap &, petLabelsChanged)
ZORV_CLAIM_SETTER(setEmphasis, m_emphasis, Emphasis, emphasisChanged)
ZORV_CLAIM_SETTER(setFill, m_fill, double, placementChanged)
ZORV_CLAIM_SETTER(setSelectable, m_selectable, bool, selectableChanged)
#undef ZORV_CLAIM_SETTER

void CoreStageClaim::setPower(double power)
{
    // A non-finite value becomes full power before clamping, because clamp() would let NaN
    // through. NaN also differs from itself, so the check below would report a change every time.
    // 1.4 becomes 1 and -0.2 becomes 0.
    power = std::clamp(std::isfinite(power) ? power : 1.0, 0.0, 1.0);
    if (m_power == power)
        return;
    m_power = power;
    emit powerChanged();
    if (m_registeredWith)
        m_registeredWith->claimChanged(this);
}

QQuickItem *CoreStageClaim::box() const { return m_box; }
QQuickItem *CoreStageClaim::clear() const { return m_clear; }

void CoreStageClaim::setBox(QQuickItem *box)
{
    if (m_box == box)
        return;
    // Only a change of item is reported. When the item itself moves or resizes, advance() notices
    // on the next frame.
    m_box = box;
    emit placementChanged();
    if (m_registeredWith)
        m_registeredWith->claimChanged(this);
}

void CoreStageClaim::setClear(QQuickItem *clear)
{
    if (m_clear == clear)
        return;
    m_clear = clear;
    emit placementChanged();
    if (m_registeredWith)
        m_registeredWith->claimChanged(this);
}

CorePalette CoreStageClaim::palette() const
{
    const QVariantMap visuals = m_visuals.toMap();
    // A value that is not a map converts to an empty one and gets the default colours as well.
    if (visuals.isEmpty())
        return CorePalette::defaults();
    return CorePalette::ofVisuals(visualsField(visuals, "accent_color", "accent"),
                                  visualsField(visuals, "accent_color_secondary", "secondary"),
                                  visualsField(visuals, "glow_color", "glow"));
}

QString CoreStageClaim::labelOf(const QString &petId) const
{
    const QString label = m_petLabels.value(petId).toString();
    return label.isEmpty() ? petId : label;
}

// ----- CoreStage ---------------------------------------------------------------------------------

CoreStage::CoreStage(QObject *parent)
    : QObject(parent)
    , m_threeDimensional(quick3DCanDraw())
{
    m_fadeOut.setSingleShot(true);
    m_fadeOut.setInterval(fadeOutMilliseconds);
    connect(&m_fadeOut, &QTimer::timeout, this, [this] {
        // Cleared before updateFrameLoop(), which reads it to decide whether the frame connection
        // is still wanted.
        m_rendering = false;
        updateFrameLoop();
        emit renderingChanged();
        m_resourceRelease.start();
    });
    m_resourceRelease.setSingleShot(true);
    m_resourceRelease.setInterval(resourceReleaseDelayMilliseconds);
    connect(&m_resourceRelease, &QTimer::timeout, this, &CoreStage::releaseRenderResources);
}

CoreStage::~CoreStage()
{
    // Claims that outlive the stage hold it through a QPointer; they just stop pointing here.
    QObject::disconnect(m_frameConnection);
}

CoreStageClaim *CoreStage::current() const
{
    // Searched from the end, so the claim registered last wins and the one below it returns when
    // that is released. Entries whose claim is gone are skipped.
    for (auto it = m_claims.crbegin(); it != m_claims.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QQuickWindow *CoreStage::window() const { return m_window; }

void CoreStage::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // The old window's connection goes first; updateFrameLoop() then finds no loop running and
    // connects to the new window.
    QObject::disconnect(m_frameConnection);
    m_window = window;
    if (m_window && !quick3DCanDraw())
        fallBackTo2D();
    updateFrameLoop();
    emit windowChanged();
    emit renderRatioChanged();
}

double CoreStage::renderRatio() const
{
    return m_governor.effectiveRatio(m_window ? m_window->effectiveDevicePixelRatio() : 1.0);
}

void CoreStage::registerClaim(CoreStageClaim *claim)
{
    // Taken before the list changes, since currentMayHaveChanged() works by comparing the claim
    // before with the claim after.
    CoreStageClaim *previous = current();
    // Removing first means a claim is listed once at most, and that registering again moves it to
    // the top.
    m_claims.removeAll(claim);
    m_claims.append(claim);
    currentMayHaveChanged(previous);
}

void CoreStage::releaseClaim(CoreStageClaim *claim)
{
    CoreStageClaim *previous = current();
    m_claims.removeAll(claim);
    m_claims.removeAll(nullptr);
    currentMayHaveChanged(previous);
}

void CoreStage::claimChanged(CoreStageClaim *claim)
{
    // Changes to a claim further down are ignored now; showClaim() reads all its values when it
    // becomes current.
    if (claim == current())
        showClaim(claim);
}

void CoreStage::currentMayHaveChanged(CoreStageClaim *previous)
{
    CoreStageClaim *now = current();
    if (now == previous)
        return;
    // Cleared by hand because setHoveredPet() would notify the new current claim, not the one that
    // saw the hover begin.
    if (!m_hoveredPet.isEmpty()) {
        // The screen that was told about the hover learns that it ended.
        m_hoveredPet.clear();
        if (previous)
            emit previous->hovered(QString());
        emit hoverChanged();
    }
    if (now) {
        // Has to come before m_rendering is set: showClaim() takes the levels over at once only on
        // an idle stage, and would otherwise ease from old values. A claim arriving during the
        // fade-out finds the stage still rendering and eases.
        showClaim(now);
        m_fadeOut.stop();
        m_resourceRelease.stop();
        if (!m_rendering) {
            m_rendering = true;
            updateFrameLoop();
            emit renderingChanged();
        }
    } else {
        m_pressedPet.clear();
        // Called only to end the press; without it, a release after the claim has gone could still
        // be taken as a click.
        m_click.release(m_pointer);
        // m_rendering stays true until the timer fires, so the picture keeps moving while it
        // fades.
        if (m_rendering)
            m_fadeOut.start();
    }
    emit currentChanged();
}

void CoreStage::showClaim(CoreStageClaim *claim)
{
    const CorePalette palette = claim->palette();
    if (palette != m_palette) {
        m_palette = palette;
        emit paletteChanged();
    }
    if (claim->pets() != m_pets) {
        m_pets = claim->pets();
        emit petsChanged();
        // Runs after m_pets is replaced, so a hover on a cube that no longer exists ends at once.
        if (!m_hoveredPet.isEmpty() && !m_pets.contains(m_hoveredPet))
            setHoveredPet(QString());
    }
    if (claim->selectable() != m_selectable) {
        m_selectable = claim->selectable();
        emit selectableChanged();
        emit hoverChanged(); // the tooltip's offer to open the package
    }
    if (claim->emphasis() != m_emphasis) {
        m_emphasis = claim->emphasis();
        emit emphasisChanged();
    }
    if (!m_rendering) {
        // A stage that was idle starts from the claim's state instead of easing towards it.
        m_emphasisLevel = m_emphasis == CoreStageClaim::Pets ? 1 : 0;
        m_powerLevel = claim->power();
    }
    // This is the target; advance() brings m_powerLevel towards it.
    m_power = claim->power();
    updateCoreRect();
}

void CoreStage::updateCoreRect()
{
    const CoreStageClaim *claim = current();
    if (!claim)
        return; // the fade-out keeps the last place
    QSizeF windowSize;
    if (const QQuickWindow *window = m_window ? m_window.data()
                                     : claim->box() ? claim->box()->window()
                                     : claim->clear() ? claim->clear()->window()
                                                      : nullptr)
        windowSize = window->size();
    // Recomputed on every frame, so the comparisons that follow keep an unmoved core from
    // signalling bindings each time.
    const QRectF rect = placeCore(sceneRectOf(claim->box()), claim->fill(), sceneRectOf(claim->clear()), windowSize);
    if (rect != m_coreRect) {
        m_coreRect = rect;
        emit coreRectChanged();
    }
    const QRectF clip = clipRectFor(sceneRectOf(m_openArea), windowSize);
    if (clip != m_clipRect) {
        m_clipRect = clip;
        emit clipRectChanged();
    }
    // Comes last because the scene's rectangle is derived from the core rectangle just stored.
    updateSceneRect(windowSize);
}

void CoreStage::updateSceneRect(const QSizeF &windowSize)
{
    // Cubes on their way forward or back need the wider place until they are home.
    const bool petsForward = m_emphasis == CoreStageClaim::Pets || m_emphasisLevel > 0.001;
    const QRectF rect = sceneRectFor(m_coreRect, int(m_pets.size()), petsForward, windowSize);
    // The distance follows the window height, so the perspective stays the same at any window
    // size.
    const double distance = cameraDistancePerWindowHeight * windowSize.height();
    if (rect == m_sceneRect && distance == m_cameraDistance)
        return;
    m_sceneRect = rect;
    m_cameraDistance = distance;
    emit sceneRectChanged();
}

void CoreStage::releaseRenderResources()
{
    if (m_rendering || !m_window)
        return;
    // The scene's nodes leave the scene graph with the next frame; what they filled (pipelines,
    // shaders, render targets) can only be let go after it.
    connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Checked again because a claim may have started rendering, or the window may have
            // gone, while the frame was awaited.
            if (m_rendering || !m_window)
                return;
            m_window->releaseResources();
            trimHeap();
        },
        Qt::SingleShotConnection);
    // The frame loop has stopped by now, so a frame is requested; otherwise frameSwapped might not
    // come.
    m_window->update();
}

QString CoreStage::tooltipLabel() const
{
    const CoreStageClaim *claim = current();
    return claim ? claim->labelOf(m_hoveredPet) : m_hoveredPet;
}

bool CoreStage::tooltipOffersOpen() const
{
    return !m_hoveredPet.isEmpty() && m_selectable;
}

double CoreStage::frameStep(double elapsedSeconds)
{
    // The negation catches NaN as well as zero and negative times.
    if (!(elapsedSeconds > 0))
        return 0;
    // After a stall the cubes continue from where they were instead of leaping ahead by the time
    // missed.
    return std::min(elapsedSeconds, maxFrameStep);
}

QPointF CoreStage::tooltipPosition(QPointF pointer, QSizeF size, QSizeF window)
{
    const auto keepInside = [](double position, double extent, double limit) {
        // The near margin is applied last, so a tooltip larger than the window keeps its left or
        // top edge visible and runs over the far side.
        return std::max(tooltipMargin, std::min(position, limit - tooltipMargin - extent));
    };
    return {keepInside(pointer.x() + tooltipOffsetX, size.width(), window.width()),
            keepInside(pointer.y() - tooltipOffsetY, size.height(), window.height())};
}

QRectF CoreStage::placeCore(const QRectF &box, double fill, const QRectF &clear, const QSizeF &window)
{
    QRectF area;
    if (box.width() > 0 && box.height() > 0)
        area = box;
    else if (clear.width() > 0)
        area = QRectF(clear.left(), 0, clear.width(), std::max(0.0, clear.top()));
    else // nothing to place it by: a modest core in the middle of the window
        area = QRectF(window.width() / 4, window.height() / 4, window.width() / 2, window.height() / 2);
    // The square is sized by the shorter side of the area. Without a box, a clear item at left
    // 100, top 400 and 600 wide leaves an area of 600 by 400; a fill of 0.8 gives a side of 320,
    // centred on (400, 200), so the core starts at (240, 40).
    const double side = std::max(0.0, std::clamp(fill, 0.0, 1.0) * std::min(area.width(), area.height()));
    return {area.center().x() - side / 2, area.center().y() - side / 2, side, side};
}

QVector3D CoreStage::petOffset(int index, int count, double time, double emphasisLevel)
{
    if (count <= 0)
        return {};
    // The cubes are spread evenly: with four of them, number 1 runs a quarter turn ahead of number
    // 0. The check above keeps this from dividing by zero.
    const double angle = time * orbitSpeed + index * 2 * std::numbers::pi / count;
    // The shift of 1.9 per index keeps neighbours from bobbing in unison.
    const double bob = bobHeight * std::sin(time * 1.4 + index * 1.9);
    return orbitPoint(angle, count, emphasisLevel) + QVector3D(0, float(bob), 0);
}

QSizeF CoreStage::sceneReach(int count, bool petsForward, double cameraDistance)
{
    // How far from the core's centre a point `extent` radii off it and `depth` radii in front of
    // its plane lands on screen; a point at or behind the eye could land anywhere.
    const auto projected = [cameraDistance](double extent, double depth) {
        // Perspective enlarges what is in front of the core's plane: seen from 4 radii away, a
        // point 1 radius off centre and 2 in front appears at 1 * 4 / (4 - 2) = 2 radii.
        return depth < cameraDistance ? extent * cameraDistance / (cameraDistance - depth)
                                      : std::numeric_limits<double>::infinity();
    };
    // The shell, the nucleus and both orbits of light fit in a ball of this radius.
    constexpr double orbitsReach = 1.36;
    // Takes the ball's full width at its nearest depth, which no single point has, so the estimate
    // errs on the large side.
    double halfWidth = projected(orbitsReach, orbitsReach);
    double halfHeight = halfWidth;
    if (count <= 0)
        return {halfWidth, halfHeight};
    constexpr int steps = 360;
    // With the cubes forward, both the resting and the forward orbit are measured, so the place
    // holds at either end of the easing.
    for (const double emphasis : {0.0, petsForward ? 1.0 : 0.0}) {
        const double corner = cubeCorner(emphasis);
        for (int step = 0; step < steps; ++step) {
            // Walks the whole orbit in one-degree steps instead of using the cubes' present
            // places; the reach, and so the scene's size, does not vary as they go round.
            const QVector3D point = orbitPoint(step * 2 * std::numbers::pi / steps, count, emphasis);
            const double nearest = point.z() + corner;
            halfWidth = std::max(halfWidth, projected(std::abs(point.x()) + corner, nearest));
            // The bob is added to the height only, as petOffset() moves the cubes by it along y
            // alone.
            halfHeight = std::max(halfHeight, projected(std::abs(point.y()) + bobHeight + corner, nearest));
        }
    }
    return {halfWidth, halfHeight};
}

QRectF CoreStage::sceneRectFor(const QRectF &coreRect, int count, bool petsForward, const QSizeF &window)
{
    const QRectF whole(QPointF(), window);
    // Also keeps the camera distance below from being divided by a zero radius.
    if (coreRect.width() <= 0 || whole.isEmpty())
        return {};
    const double radius = coreRect.width() / 2;
    // sceneReach() works in core radii, so the distance is divided by the radius here and the
    // result multiplied back further down.
    const QSizeF reach = sceneReach(count, petsForward, cameraDistancePerWindowHeight * window.height() / radius);
    // An infinite reach means something comes level with the eye; no smaller rectangle can be
    // trusted to hold it.
    if (!std::isfinite(reach.width()) || !std::isfinite(reach.height()))
        return whole;
    constexpr double edge = 3; // room for the edges' antialiasing
    const QPointF centre = coreRect.center();
    // For a radius of 100 and a reach of 2.5 by 2, this extends 253 pixels to each side and 203 up
    // and down: 506 by 406 in all.
    const QRectF around(centre.x() - reach.width() * radius - edge, centre.y() - reach.height() * radius - edge,
                        2 * (reach.width() * radius + edge), 2 * (reach.height() * radius + edge));
    // Whole pixels, so the scene's texture lands on the window pixel for pixel.
    return QRectF(around.toAlignedRect()).intersected(whole);
}

QRectF CoreStage::clipRectFor(const QRectF &open, const QSizeF &window)
{
    // Without an open area nothing is cut off except at the window's own edges.
    return open.isEmpty() ? QRectF(QPointF(), window) : open.intersected(QRectF(QPointF(), window));
}

void CoreStage::setOpenArea(QQuickItem *area)
{
    if (area == m_openArea)
        return;
    m_openArea = area;
    emit openAreaChanged();
    // With no claim registered this returns early; the new area then takes effect when the next
    // claim is shown.
    updateCoreRect();
}

void CoreStage::setHoveredPet(const QString &petId)
{
    if (m_hoveredPet == petId)
        return;
    // Stored before the signals go out, so a handler that sets the same id again stops at the
    // check above.
    m_hoveredPet = petId;
    emit hoverChanged();
    if (CoreStageClaim *claim = current())
        emit claim->hovered(petId);
}

void CoreStage::pointerMoved(QPointF position, const QString &petUnderPointer)
{
    if (!claimed())
        return;
    m_pointer = position;
    // A press still within the slop takes neither branch: the stage does not turn and the hover
    // stays as it was.
    if (m_click.pressed() && m_click.move(position)) {
        // In radians, so a drag of 100 pixels turns the stage by 0.8, about 46 degrees. The first
        // step is measured from the press position and includes the slop distance.
        m_turn += (position.x() - m_lastDragPoint.x()) * 0.008;
        m_lastDragPoint = position;
        setHoveredPet(QString());
    } else if (!m_click.pressed()) {
        // An id that is not among the current pets counts as no hover.
        setHoveredPet(m_pets.contains(petUnderPointer) ? petUnderPointer : QString());
    }
    emit pointerChanged();
}

void CoreStage::pointerPressed(QPointF position, const QString &petUnderPointer)
{
    if (!claimed())
        return;
    m_pointer = position;
    m_lastDragPoint = position;
    // The cube is fixed at the press, and pointerReleased() selects this one whatever lies under
    // the pointer by then.
    m_pressedPet = m_pets.contains(petUnderPointer) ? petUnderPointer : QString();
    m_click.press(position);
    emit pointerChanged();
}

void CoreStage::pointerReleased(QPointF position)
{
    // Also ignores a release whose press was ended when the last claim went away.
    if (!m_click.pressed())
        return;
    const bool click = m_click.release(position);
    // Emptied before any signal is emitted, so a handler that changes the claim meets no leftover
    // press.
    const QString pet = std::exchange(m_pressedPet, QString());
    m_pointer = position;
    emit pointerChanged();
    CoreStageClaim *claim = current();
    if (click && claim && m_selectable && !pet.isEmpty())
        emit claim->petSelected(pet);
}

void CoreStage::pointerLeft()
{
    setHoveredPet(QString());
}

void CoreStage::fallBackTo2D()
{
    if (!m_threeDimensional)
        return;
    // One way only: setWindow() does not switch back to 3D for a later window.
    m_threeDimensional = false;
    emit threeDimensionalChanged();
}

void CoreStage::advance(double elapsedSeconds)
{
    const double step = frameStep(elapsedSeconds);
    m_time += step;
    // Emphasis and power ease over about half a second whatever the frame rate.
    const double ease = 1 - std::exp(-step * 6);
    // Each frame covers the same share of the remaining distance for the same time: 1 - e^-0.1,
    // about 0.095, in a sixtieth of a second. After half a second e^-3, about 5 percent, is left.
    m_emphasisLevel += ((m_emphasis == CoreStageClaim::Pets ? 1.0 : 0.0) - m_emphasisLevel) * ease;
    m_powerLevel += (m_power - m_powerLevel) * ease;
    // Follows the easing because the scene's size depends on the emphasis level, and precedes
    // frameAdvanced() so its listeners read the new place.
    updateCoreRect();
    emit frameAdvanced();
}

void CoreStage::updateFrameLoop()
{
    const bool wanted = m_rendering && m_window;
    const bool running = bool(m_frameConnection);
    // Comparing the two makes repeated calls harmless: the loop is neither connected twice nor
    // restarted midway.
    if (wanted == running)
        return;
    if (!wanted) {
        QObject::disconnect(m_frameConnection);
        m_frameConnection = {};
        return;
    }
    // Otherwise the first frame would count all the time since the loop last ran.
    m_sinceLastFrame.invalidate();
    // afterAnimating comes on the GUI thread before each frame is synchronised, so what the
    // bindings read from here is in that very frame.
    m_frameConnection = connect(m_window, &QQuickWindow::afterAnimating, this, &CoreStage::onAfterAnimating);
    // Requests the first frame; from then on onAfterAnimating() asks for the next one.
    m_window->update();
}

void CoreStage::onAfterAnimating()
{
    double elapsed = 0;
    if (m_sinceLastFrame.isValid()) {
        elapsed = double(m_sinceLastFrame.nsecsElapsed()) / 1e9;
        // The governor gets the true frame time, while advance() limits it for the motion.
        if (m_governor.frame(elapsed * 1000))
            emit renderRatioChanged();
    }
    m_sinceLastFrame.start();
    advance(elapsed);
    if (m_window && !m_scenePaced)
        m_window->update(); // the stage draws on every frame while it is shown
}

QPointF CoreStage::petOnScreen(int index, QSizeF viewSize, double *halfSize, double *depth) const
{
    // Window pixels, the origin in the middle of the view, y up; the eye on the scene area's middle.
    const double radius = m_coreRect.width() / 2;
    const QVector3D offset = petOffset(int(index), int(m_pets.size()), m_time, m_emphasisLevel) * float(radius);
    const double cosTurn = std::cos(m_turn);
    const double sinTurn = std::sin(m_turn);
    // Rotates the offset about the vertical axis and moves it to the core's centre: after a
    // quarter turn, a cube that was in front stands on the right.
    const double x = m_coreRect.x() + radius - viewSize.width() / 2 + offset.x() * cosTurn + offset.z() * sinTurn;
    const double y = viewSize.height() / 2 - (m_coreRect.y() + radius) + offset.y();
    const double z = -offset.x() * sinTurn + offset.z() * cosTurn;
    const double eyeX = m_sceneRect.x() + m_sceneRect.width() / 2 - viewSize.width() / 2;
    const double eyeY = viewSize.height() / 2 - m_sceneRect.y() - m_sceneRect.height() / 2;
    // At least 1, so a cube level with or behind the eye does not divide by zero or flip its sign.
    const double distance = std::max(1.0, m_cameraDistance - z);
    // On the core's plane one scene unit is one window pixel.
    const double scale = m_cameraDistance / distance;
    if (halfSize)
        *halfSize = radius * (0.2 + 0.06 * m_emphasisLevel) * (m_hoveredPet == m_pets.value(index) ? 1.25 : 1) / 2 * scale;
    if (depth)
        *depth = distance;
    // Scales about the eye, not the core, since the camera looks at the middle of the scene area;
    // y is turned back to point down.
    return {m_sceneRect.x() + m_sceneRect.width() / 2 + (x - eyeX) * scale,
            m_sceneRect.y() + m_sceneRect.height() / 2 - (y - eyeY) * scale};
}

QString CoreStage::petAt(QPointF point, QSizeF viewSize) const
{
    if (!m_sceneRect.contains(point))
        return {};
    QString found;
    double nearest = std::numeric_limits<double>::max();
    for (int i = 0; i < m_pets.size(); ++i) {
        double half = 0;
        double depth = 0;
        const QPointF centre = petOnScreen(i, viewSize, &half, &depth);
        // A turning cube reaches out to its corners: a square a little larger than its face.
        const double reach = half * 1.3;
        // Where cubes overlap on screen, the one nearest the eye is taken, as it is the one drawn
        // in front.
        if (std::abs(point.x() - centre.x()) <= reach && std::abs(point.y() - centre.y()) <= reach && depth < nearest) {
            nearest = depth;
            found = m_pets.at(i);
        }
    }
    return found;
}

} // namespace zorv
