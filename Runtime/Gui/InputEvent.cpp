/*
 * Copies, moves and frees input events, whose command name is a malloc'd string with exactly one
 * owner.
 */
#include "Runtime/Gui/InputEvent.h"

#include <cstdlib>
#include <cstring>
#include <utility>

char* DuplicateEventCommandName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Duplicated before the old name is freed. A failed allocation leaves the copy without a name.
    char* name = DuplicateEventCommandName(other.commandName);
    std::free(commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    for (int i = 0; i < kFurtherValueCount; ++i)
        further[i] = other.further[i];
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    further2 = other.further2;
    character = other.character;
    keyCode = other.keyCode;
    commandName = name;
    return *this;
}

InputEvent::InputEvent(InputEvent&& other) noexcept
{
    *this = std::move(other);
}

InputEvent& InputEvent::operator=(InputEvent&& other) noexcept
{
    if (this == &other)
        return *this;
    char* name = other.commandName;
    // With the source's name detached, the copy assignment below has nothing to duplicate, and the
    // source's destructor will not free the string taken over here.
    other.commandName = nullptr;
    std::free(commandName);
    // Cleared because the copy assignment frees commandName again; the stale pointer would be
    // freed twice.
    commandName = nullptr;
    *this = static_cast<const InputEvent&>(other);
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    std::free(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copying before freeing lets name point into this event's current command name.
    char* copy = DuplicateEventCommandName(name);
    std::free(commandName);
    commandName = copy;
}
