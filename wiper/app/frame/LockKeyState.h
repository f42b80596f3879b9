#pragma once
// Whether Caps Lock, Num Lock or Scroll Lock is on, read from the keyboard lights the kernel
// lists under /sys/class/leds ("input3::capslock/brightness" and the like): on when any
// keyboard's light is lit. No light found reads as off. Any thread.
#include <QString>

enum class LockKey { Caps, Num, Scroll };

bool IsLockKeyOn(LockKey key, const QString& ledRoot = QStringLiteral("/sys/class/leds"));
