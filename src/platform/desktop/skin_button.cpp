/*
 * Draws an image button on a drawing area and turns pointer events into face changes and clicks.
 * The widget's signal handlers share one heap State: entering, leaving, pressing and releasing
 * update the hover and held flags and queue a redraw, and each draw paints the face those flags
 * call for. The faces are composed at the first draw that finds the widget sized, from the loaded
 * image over what the background painter draws beneath the button. LoadPng clears the faces, so
 * the next draw composes them again.
 */
#include "platform/desktop/skin_button.h"

#include <gtk/gtk.h>

#include "platform/desktop/app_resources.h"
#include "platform/desktop/button_faces.h"
#include "platform/desktop/png_image.h"

namespace vesker {

namespace {

constexpr guint kLeftButton = 1;

// Coordinates are the widget's own: with a width of 26, x 25.9 is inside and x 26 is not.
bool IsInside(GtkWidget* widget, double x, double y) {
    return x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(widget) &&
           y < gtk_widget_get_allocated_height(widget);
}

}  // namespace

struct SkinButton::State {
    GtkWidget* widget = nullptr;
    SurfacePtr image;
    ButtonFaces faces;
    // Stays false until a draw finds the widget sized, so a draw before allocation tries again
    // later.
    bool facesBuilt = false;
    bool hovering = false;
    bool leftButtonHeld = false;
    Face currentFace = Face::None;
    std::function<void(cairo_t*)> backgroundPainter;
    std::function<void()> onClick;

    // What the window shows beneath the button, at the button's size.
    SurfacePtr TakeBackground(int width, int height) const {
        // A new image surface starts fully transparent, and that is what the faces are composed
        // over when no painter is set.
        SurfacePtr background(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (!backgroundPainter) return background;
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
        ContextPtr cr(cairo_create(background.get()));
        // Shifting by the button's place in the window lets the painter draw in window
        // coordinates: for a button at x 570, y 0, window pixel 570,0 lands at 0,0 of the surface.
        cairo_translate(cr.get(), -x, -y);
        backgroundPainter(cr.get());
        return background;
    }

    void BuildFaces() {
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        // An unallocated widget reports zero size; facesBuilt stays false, so a later draw builds
        // the faces.
        if (width <= 0 || height <= 0) return;
        SurfacePtr background = TakeBackground(width, height);
        faces = ComposeButtonFaces(background.get(), image.get());
        facesBuilt = true;
    }

    cairo_surface_t* ChooseFace() {
        if (!faces.normal) {
            currentFace = Face::None;
            return nullptr;
        }
        // The pressed face also needs the pointer over the button: dragging out while held shows
        // the normal face, and coming back shows pressed again.
        if (leftButtonHeld && hovering) {
            currentFace = Face::Pressed;
            return faces.pressed.get();
        }
        // currentFace records what is painted, for CurrentFace().
        currentFace = hovering ? Face::Hover : Face::Normal;
        return hovering ? faces.hover.get() : faces.normal.get();
    }

    void Repaint() { gtk_widget_queue_draw(widget); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Without a loaded image nothing is drawn and no faces are built.
        if (!state->image) return FALSE;
        if (!state->facesBuilt) state->BuildFaces();
        cairo_surface_t* face = state->ChooseFace();
        if (face == nullptr) return FALSE;
        cairo_set_source_surface(cr, face, 0, 0);
        cairo_paint(cr);
        return FALSE;
    }

    static gboolean OnEnter(GtkWidget*, GdkEventCrossing*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->hovering = true;
        state->Repaint();
        return FALSE;
    }

    static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->hovering = false;
        state->Repaint();
        return FALSE;
    }

    // Only plain presses count: a double click arrives as press, release, press, double
    // press, release, and so acts as two clicks. Every press stays with the button, so the
    // window never starts a drag or a menu from one.
    static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (event->type == GDK_BUTTON_PRESS && event->button == kLeftButton) {
            state->leftButtonHeld = true;
            // Hovering is set here as well, so the pressed face shows even if no enter event
            // arrived first.
            state->hovering = true;
            state->Repaint();
        }
        return TRUE;
    }

    static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        auto* state = static_cast<State*>(data);
        // A release from another button, or one whose press did not start on this button, is
        // swallowed without a click.
        if (event->button != kLeftButton || !state->leftButtonHeld) return TRUE;
        state->leftButtonHeld = false;
        state->Repaint();
        // Releasing outside the button only restores the face; a click counts only inside.
        if (!IsInside(widget, event->x, event->y)) return TRUE;
        // The handler may take the button away; nothing of it is used after the call.
        const std::function<void()> onClick = state->onClick;
        if (onClick) onClick();
        return TRUE;
    }

    // A hidden button sees no pointer; it comes back plain when shown again.
    static void OnUnmap(GtkWidget*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->hovering = false;
        // No repaint is queued: an unmapped widget is not drawn, and the first draw after showing
        // picks the normal face.
        state->leftButtonHeld = false;
    }
};

SkinButton::SkinButton() : state_(std::make_unique<State>()) {
    GtkWidget* widget = gtk_drawing_area_new();
    // The button takes its own reference, so the widget lives as long as the button whether or not
    // a container holds it.
    g_object_ref_sink(widget);
    // A drawing area gets none of these pointer events unless it asks for them.
    gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK);
    // State lives on the heap behind state_, so this pointer, passed as signal data, stays fixed
    // for the button's life.
    State* state = state_.get();
    g_signal_connect(widget, "draw", G_CALLBACK(State::OnDraw), state);
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(State::OnEnter), state);
    g_signal_connect(widget, "leave-notify-event", G_CALLBACK(State::OnLeave), state);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(State::OnPress), state);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(State::OnRelease), state);
    g_signal_connect(widget, "unmap", G_CALLBACK(State::OnUnmap), state);
    state->widget = widget;
}

SkinButton::~SkinButton() {
    // Handlers are disconnected first, so signals emitted while the widget is destroyed do not
    // reach State.
    g_signal_handlers_disconnect_by_data(state_->widget, state_.get());
    // Destroying removes the widget from any parent; the unref then drops the button's own
    // reference.
    gtk_widget_destroy(state_->widget);
    g_object_unref(state_->widget);
}

bool SkinButton::LoadPng(const std::string& resourcePath) {
    EnsureAppResources();
    state_->image = LoadPngResource(resourcePath);
    // Clearing the faces makes the next draw compose them again with the new image.
    state_->faces = {};
    state_->facesBuilt = false;
    state_->currentFace = Face::None;
    state_->Repaint();
    // The widget is repainted either way; with no image it draws nothing.
    return state_->image != nullptr;
}

void SkinButton::SetBackgroundPainter(std::function<void(cairo_t*)> painter) {
    state_->backgroundPainter = std::move(painter);
}

void SkinButton::SetClickHandler(std::function<void()> onClick) { state_->onClick = std::move(onClick); }

GtkWidget* SkinButton::Widget() const { return state_->widget; }

SkinButton::Face SkinButton::CurrentFace() const { return state_->currentFace; }

}  // namespace vesker
