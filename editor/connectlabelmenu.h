#pragma once

class Menu;
class QWidget;

// Fills one label-and-menu pair below `root` with a menu table: the menu lists the table, the label
// shows its first entry and then follows every choice made in the menu. A missing label or menu is
// logged and the pair is left alone.
void connectLabelMenu(QWidget* root, const char* labelName, const char* menuName, Menu* table);
// The same for a pair inside a nested form; `root` is the form's holder.
void connectLabelMenuInForm(QWidget* root, const char* labelName, const char* menuName, Menu* table);
