#include "gui/accessible_choice.h"

#include "gui/accessible_text.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>

#include <map>

namespace tarvex {
namespace {

class AccessibleChoice;

// One of the list's values: the chosen one is selected, and focused while the list is.
class AccessibleChoiceItem final : public QAccessibleInterface {
public:
    AccessibleChoiceItem(AccessibleChoice& list, int index) : list_(list), index_(index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    AccessibleChoice& list_;
    int index_;
};

class AccessibleChoice final : public QAccessibleWidget, public ShownText {
public:
    explicit AccessibleChoice(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        // The new value reaches a screen reader as the focus moving to it, which every
        // reader follows; only while the list has the focus, as a user changes it.
        QObject::connect(list, &QComboBox::currentIndexChanged, list, [list](int index) {
            if (index >= 0 && list->hasFocus() && QAccessible::isActive()) {
                QAccessibleEvent focus(list, QAccessible::Focus);
                focus.setChild(index);
                QAccessible::updateAccessibility(&focus);
            }
        });
    }
    ~AccessibleChoice() override {
        for (const auto& [index, id] : items_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return list()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        auto found = items_.find(index);
        if (found == items_.end()) {
            auto* item = new AccessibleChoiceItem(const_cast<AccessibleChoice&>(*this), index);
            found = items_.emplace(index, QAccessible::registerAccessibleInterface(item)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : items_) {
            if (QAccessible::accessibleInterface(id) == child) {
                return index < childCount() ? index : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction()) {
            list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QString Shown() const override { return list()->currentText(); }
    QRect ShownRect() const override { return rect(); }

private:
    // Created when first asked for, kept for the list's life, as Qt wants of an interface.
    mutable std::map<int, QAccessible::Id> items_;
};

bool AccessibleChoiceItem::isValid() const {
    return list_.isValid() && index_ < list_.childCount();
}

QWindow* AccessibleChoiceItem::window() const {
    return list_.window();
}

QAccessibleInterface* AccessibleChoiceItem::parent() const {
    return &list_;
}

QString AccessibleChoiceItem::text(QAccessible::Text kind) const {
    return kind == QAccessible::Name ? list_.list()->itemText(index_) : QString();
}

QRect AccessibleChoiceItem::rect() const {
    return list_.rect();
}

QAccessible::State AccessibleChoiceItem::state() const {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    const bool chosen = list_.list()->currentIndex() == index_;
    state.selected = chosen;
    state.focused = chosen && list_.list()->hasFocus();
    return state;
}

QAccessibleInterface* ChoiceFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<QComboBox*>(object);
    return list != nullptr && !list->isEditable() ? new AccessibleChoice(list) : nullptr;
}

} // namespace

void InstallAccessibleChoices() {
    static const bool installed = (QAccessible::installFactory(ChoiceFactory), true);
    (void)installed;
}

} // namespace tarvex
