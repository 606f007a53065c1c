/*
 * Collects the declared messages in one process-wide list and reduces that list to one entry per
 * name. The declaring constructor adds the address of the new identifier, so a declared identifier
 * must outlive the list's use. SortMessageIdentifiers then walks the list in declaration order and
 * copies entries into a map keyed by name, which yields the sorted order.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Declarations run during static initialisation, in any order across files: the list
// is a constant-initialised pointer, made by the first declaration.
constinit MessageIdentifierList* gMessageIdentifiers = nullptr;
} // namespace

MessageIdentifier::MessageIdentifier(const char* name, int options_, const char* parameterType,
                                     const char* scriptParameterClass)
    : messageName(name), parameterClassName(parameterType), scriptParameterClassName(scriptParameterClass),
      messageID(-1), options(options_)
{
    GetMessageIdentifierList().push_back(this);
}

MessageIdentifierList& GetMessageIdentifierList()
{
    if (gMessageIdentifiers == nullptr)
        gMessageIdentifiers = new MessageIdentifierList();
    return *gMessageIdentifiers;
}

// Frees only the list, not the identifiers it points to. Resetting the pointer lets a later access
// start a new, empty list.
void CleanupMessageIdentifierList()
{
    delete gMessageIdentifiers;
    gMessageIdentifiers = nullptr;
}

bool MessageTypeNamesEqual(const char* a, const char* b)
{
    // strcmp must not receive null, so a null equals only another null: a message without a
    // parameter differs from one with "int".
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void SortMessageIdentifiers(SortedMessageIdentifiers& out, bool notifications)
{
    for (const MessageIdentifier* identifier : GetMessageIdentifierList())
    {
        const bool isNotification = (identifier->options & MessageOption::Notification) != 0;
        if (isNotification != notifications)
            continue;

        // emplace leaves an existing entry alone, so the first declaration wins and later ones are
        // only compared with it.
        auto [entry, inserted] = out.emplace(identifier->messageName, *identifier);
        if (inserted)
            continue;

        const MessageIdentifier& first = entry->second;
        const std::string name = identifier->messageName;
        if (!MessageTypeNamesEqual(first.parameterClassName, identifier->parameterClassName))
            ErrorStringAtLine("There are conflicting definitions of the message: " + name +
                                  ". The parameter of one message has to be the same across all definitions of that message.",
                              55);
        if (!MessageTypeNamesEqual(first.scriptParameterClassName, identifier->scriptParameterClassName))
            ErrorStringAtLine("There are conflicting definitions of the message: " + name +
                                  ". The parameter of one message has to be the same across all definitions of that message.",
                              63);
        if (first.options != identifier->options)
            ErrorStringAtLine("There are conflicting options of the message: " + name, 70);
    }
}
