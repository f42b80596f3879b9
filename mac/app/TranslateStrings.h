#pragma once
// Translates a window, widget, menu or action and everything below it through the shared
// Lang: titles (window titles, button texts, group-box titles, menu titles and menu items,
// pop-up entries) get the table entry with the product name filled in; labels (static texts
// and tab labels) get the table entry alone.

class QObject;

void translateStrings(QObject* object);
