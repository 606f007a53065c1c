#pragma once
// Named messages that engine objects send each other. Each message is declared once,
// statically, as a MessageIdentifier; the engine start gives every declared name a
// number in byte-wise name order, shared by all declarations of that name.

#include <map>
#include <string>
#include <vector>

struct MessageOption
{
    enum : int
    {
        None = 0,
        // Catch-all handlers (script components) receive the message.
        ScriptVisible = 1,
        // Delivered by the notification manager, which numbers these apart.
        Notification = 2,
    };
};

class MessageIdentifier
{
public:
    // The declaring constructor: the identifier joins the global list for good.
    // parameterType names the argument's type (an engine class's pointer type name, a
    // primitive's name, or "MonoObjectPtr"); null when the message has none.
    explicit MessageIdentifier(const char* name, int options = MessageOption::None, const char* parameterType = nullptr,
                               const char* scriptParameterClass = nullptr);
    // Copies (the handler's numbered table, sorted maps) do not join the list.
    MessageIdentifier(const MessageIdentifier&) = default;
    MessageIdentifier& operator=(const MessageIdentifier&) = default;

    const char* messageName;
    const char* parameterClassName;
    // The script-side type of the argument where the parameter type does not tell it.
    const char* scriptParameterClassName;
    // -1 until numbered; notification-only names keep -1.
    int messageID;
    int options;
};

typedef std::vector<MessageIdentifier*> MessageIdentifierList;
// Ordered by byte-wise comparison of the names.
typedef std::map<std::string, MessageIdentifier> SortedMessageIdentifiers;

// Every declaration, in declaration order; created by the first declaration.
MessageIdentifierList& GetMessageIdentifierList();
void CleanupMessageIdentifierList();

// One entry per distinct name among the declarations whose notification bit equals
// notifications; conflicting later declarations are logged and the first one kept.
void SortMessageIdentifiers(SortedMessageIdentifiers& out, bool notifications);

// Null-safe equality of two C strings.
bool MessageTypeNamesEqual(const char* a, const char* b);
