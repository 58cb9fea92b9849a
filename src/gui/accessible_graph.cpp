#include "gui/accessible_graph.h"

#include "gui/accessible_list.h"
#include "gui/accessible_text.h"
#include "gui/drawing_surface.h"
#include "gui/graph_reading.h"
#include "gui/settings_graph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace tarvex {
namespace {

class AccessibleGraph;

// One step of a settings graph: a list item whose press opens the step's key.
class AccessibleStep final : public AccessibleListItem, public QAccessibleActionInterface {
public:
    AccessibleStep(AccessibleGraph& graph, int step);

    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleGraph& graph_;
};

// A channel's meter is no progress bar: screen readers tell a progress bar's every change
// as a percentage, from any window. It reads as a text, "Channel 1: 130, step 3 of 8: Ctrl+A",
// when the user comes to it.
class AccessibleGraph final : public QAccessibleWidget,
                              public QAccessibleValueInterface,
                              public ShownText {
public:
    explicit AccessibleGraph(DrawingSurface* graph)
        : QAccessibleWidget(graph, graph->Reading()->ListsSteps() ? QAccessible::List
                                                                  : QAccessible::StaticText) {}
    DrawingSurface* graph() const { return static_cast<DrawingSurface*>(widget()); }
    GraphReading& reading() const { return *graph()->Reading(); }

    // The shown text's span, beside the interface's texts by kind.
    using ShownText::text;
    // The level in words is also the description, unless the window gave one: AT-SPI carries
    // only the number as the value.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value ||
            (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty())) {
            return reading().LevelText();
        }
        // The tooltip, which only a mouse would show otherwise.
        if (kind == QAccessible::Help) {
            if (QString tip = reading().Tip(); !tip.isEmpty()) {
                return tip;
            }
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return reading().StepCount(); }
    QAccessibleInterface* child(int index) const override {
        auto& graph = const_cast<AccessibleGraph&>(*this);
        return steps_.At(index, childCount(),
                         [&graph](int step) { return new AccessibleStep(graph, step); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return steps_.IndexOf(child, childCount());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        if (type == QAccessible::TextInterface && !reading().ListsSteps()) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return reading().Level(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 255; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QString Shown() const override {
        return QAccessibleWidget::text(QAccessible::Name) + QStringLiteral(": ") +
               reading().LevelText();
    }
    QRect ShownRect() const override { return rect(); }

    // A step's band on the screen, between the boundaries the graph draws.
    QRect stepRect(int step) const {
        const QRect inner =
            rect().adjusted(DrawingSurface::BorderWidth, DrawingSurface::BorderWidth,
                            -DrawingSurface::BorderWidth, -DrawingSurface::BorderWidth);
        return StepBand(step, inner.size(), static_cast<uint8_t>(childCount()))
            .translated(inner.topLeft());
    }

private:
    mutable AccessibleListItems steps_;
};

AccessibleStep::AccessibleStep(AccessibleGraph& graph, int step)
    : AccessibleListItem(graph, step), graph_(graph) {}

QString AccessibleStep::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name:
        return graph_.reading().StepText(index());
    case QAccessible::Description:
        return graph_.reading().StepRange(index());
    default:
        return {};
    }
}

QRect AccessibleStep::rect() const {
    return graph_.stepRect(index());
}

QAccessible::State AccessibleStep::state() const {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    const bool current = graph_.reading().CurrentStep() == index();
    state.selected = current;
    state.focused = current && graph_.graph()->hasFocus();
    return state;
}

// Later, not inside the call: the press opens a modal picker, and the caller is waiting.
void AccessibleStep::doAction(const QString& name) {
    if (name != pressAction()) {
        return;
    }
    QPointer<DrawingSurface> graph = graph_.graph();
    const int step = index();
    QMetaObject::invokeMethod(
        graph,
        [graph, step] {
            if (graph != nullptr && graph->Reading() != nullptr) {
                graph->Reading()->PressStep(step);
            }
        },
        Qt::QueuedConnection);
}

// The class name is ignored; the cast decides. A null result lets Qt go on to its usual interface
// for the widget. Qt keeps the interface it first obtains, so a reading must be set before the
// first query.
QAccessibleInterface* GraphFactory(const QString&, QObject* object) {
    auto* graph = qobject_cast<DrawingSurface*>(object);
    return graph != nullptr && graph->Reading() != nullptr ? new AccessibleGraph(graph) : nullptr;
}

} // namespace

void InstallAccessibleGraphs() {
    // The static's initializer runs once, so repeated calls install nothing more.
    static const bool installed = (QAccessible::installFactory(GraphFactory), true);
    (void)installed;
}

void AnnounceStep(DrawingSurface& graph) {
    if (graph.Reading() == nullptr) {
        return;
    }
    const int step = graph.Reading()->CurrentStep();
    if (step < 0) {
        return;
    }
    // The event names the widget and picks the step by the same index that child() takes.
    QAccessibleEvent selection(&graph, QAccessible::Selection);
    selection.setChild(step);
    QAccessible::updateAccessibility(&selection);
    // Without this test, a step changing in an unfocused graph would be announced as the focus
    // moving there.
    if (graph.hasFocus()) {
        QAccessibleEvent focus(&graph, QAccessible::Focus);
        focus.setChild(step);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace tarvex
