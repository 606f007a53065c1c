/*
 * Delivers numbered messages to objects through a table indexed by class and message. Start-up has
 * a fixed order: NumberMessages gives each message name its number, classes register their
 * callbacks, and InitializeTables merges inherited handlers and flattens them into m_Dispatch.
 * SendMessageToObject then needs just one lookup by the receiver's class ID. The merged handlers
 * stay in m_ClassHandlers, from which SetMessageEnabled restores entries and CanHandle answers.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
constexpr int kComponentClassID = 2;

// The highest registered class ID among those derived from classID (optionally only
// concrete ones); -1 when there is none.
int HighestDerivedClassID(int classID, bool onlyNonAbstract)
{
    std::vector<int> classes;
    FindAllDerivedClasses(classID, classes, onlyNonAbstract);
    // Taking the last entry as the highest relies on FindAllDerivedClasses listing IDs in
    // ascending order.
    return classes.empty() ? -1 : classes.back();
}

// Copies every handler of base that derived lacks; the catch-all pair only when derived
// has no catch-all handler of its own.
void MergeBaseHandlers(ClassMessageHandlers& derived, const ClassMessageHandlers& base)
{
    // Both lists grow to the longer length, so they stay parallel and every index of base is valid
    // in derived.
    const std::size_t length = std::max(derived.handlers.size(), base.handlers.size());
    derived.handlers.resize(length, nullptr);
    derived.parameterTypes.resize(length, nullptr);
    for (std::size_t message = 0; message < base.handlers.size(); ++message)
    {
        if (derived.handlers[message] == nullptr && base.handlers[message] != nullptr)
        {
            // The parameter type travels with its handler, so the later type check compares the
            // type that was registered for this very callback.
            derived.handlers[message] = base.handlers[message];
            derived.parameterTypes[message] = base.parameterTypes[message];
        }
    }
    if (derived.catchAllHandler == nullptr)
    {
        derived.catchAllHandler = base.catchAllHandler;
        derived.canHandle = base.canHandle;
    }
}
} // namespace

bool ClassMessageHandlers::CanHandle(Object* object, int messageID, bool scriptVisible) const
{
    if (HasHandler(messageID))
        return true;
    if (catchAllHandler == nullptr || !scriptVisible || canHandle == nullptr)
        return false;
    // The catch-all's owner decides per object, and is asked with an empty message because nothing
    // is being sent yet.
    MessageData empty;
    return canHandle(object, messageID, empty);
}

void MessageHandler::NumberMessages()
{
    SortedMessageIdentifiers sorted;
    SortMessageIdentifiers(sorted, false);

    m_MessageIdentifiers.clear();
    m_MessageNameToIndex.clear();
    m_MessageIdentifiers.reserve(sorted.size());
    int counter = 0;
    for (auto& [name, identifier] : sorted)
    {
        // Numbers follow the order of the sorted names and equal the index in
        // m_MessageIdentifiers, which lets the lookups by ID index that list directly.
        m_MessageNameToIndex[name] = counter;
        identifier.messageID = counter;
        m_MessageIdentifiers.push_back(identifier);
        ++counter;
    }

    // The loop above numbered copies. Senders and registrations read messageID from the declared
    // identifiers, so the number is written back to them; declarations sharing a name get the same
    // number.
    for (MessageIdentifier* declared : GetMessageIdentifierList())
    {
        auto found = m_MessageNameToIndex.find(declared->messageName);
        if (found != m_MessageNameToIndex.end())
            declared->messageID = found->second;
    }
}

void MessageHandler::SizeRegistrations(int count)
{
    // Grows but never shrinks, so entries already registered are kept. Growth may move them, so a
    // reference from RegistrationEntry holds only until the next registration.
    if (count > static_cast<int>(m_Registrations.size()))
        m_Registrations.resize(static_cast<std::size_t>(count));
}

ClassMessageHandlers& MessageHandler::RegistrationEntry(int classID)
{
    // -2 means not looked up yet, as -1 is a real answer (no such class). The lookup runs once, so
    // the component classes must be registered before the first callback is.
    if (m_HighestComponentClassID == -2)
        m_HighestComponentClassID = HighestDerivedClassID(kComponentClassID, false);
    // Sizing for the highest component at once avoids growing for each class: if it is 200,
    // registering class 5 makes 201 entries.
    SizeRegistrations(std::max(m_HighestComponentClassID, classID) + 1);
    return m_Registrations[static_cast<std::size_t>(classID)];
}

void MessageHandler::RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageCallback handler,
                                             const char* parameterType)
{
    // Only numbered messages have a slot; anything else cannot be delivered anyway.
    if (classID < 0 || message.messageID < 0)
        return;
    ClassMessageHandlers& entry = RegistrationEntry(classID);
    const std::size_t slot = static_cast<std::size_t>(message.messageID);
    if (entry.handlers.size() < slot + 1)
    {
        entry.handlers.resize(slot + 1, nullptr);
        entry.parameterTypes.resize(slot + 1, nullptr);
    }
    // A second registration for the same class and message replaces the first.
    entry.handlers[slot] = handler;
    entry.parameterTypes[slot] = parameterType;
}

void MessageHandler::RegisterAllMessagesCallback(int classID, MessageCallback handler,
                                                 CanHandleMessageCallback canHandle)
{
    if (classID < 0)
        return;
    ClassMessageHandlers& entry = RegistrationEntry(classID);
    entry.catchAllHandler = handler;
    entry.canHandle = canHandle;
}

void MessageHandler::InitializeTables()
{
    SizeRegistrations(HighestDerivedClassID(0, true) + 1);
    const int classCount = static_cast<int>(m_Registrations.size());

    // Walking base chains from the nearest base upward lets nearer bases win.
    for (int classID = 0; classID < classCount; ++classID)
    {
        if (FindClassRecord(classID) == nullptr)
            continue;
        ClassMessageHandlers& derived = m_Registrations[static_cast<std::size_t>(classID)];
        // A chain has at most as many links as there are classes.
        int steps = 0;
        // Class 0 ends the chain and is not merged itself; the step limit ends the walk even if
        // the base links form a loop.
        for (int base = GetBaseClassID(classID); base != 0 && steps < classCount; base = GetBaseClassID(base), ++steps)
        {
            if (base > 0 && base < classCount)
                MergeBaseHandlers(derived, m_Registrations[static_cast<std::size_t>(base)]);
        }
    }

    // Kept after the flattening, since m_Dispatch alone cannot tell which callback a disabled
    // entry had.
    m_ClassHandlers = m_Registrations;
    m_ClassCount = classCount;
    m_MessageCount = static_cast<int>(m_MessageNameToIndex.size());

    const std::size_t classes = static_cast<std::size_t>(m_ClassCount);
    m_SupportedMessages.Resize(0);
    m_SupportedMessages.Resize(classes * static_cast<std::size_t>(m_MessageCount), false);
    m_Dispatch.assign(classes * static_cast<std::size_t>(m_MessageCount), nullptr);
    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const ClassMessageHandlers& entry = m_ClassHandlers[static_cast<std::size_t>(classID)];
        for (int message = 0; message < m_MessageCount; ++message)
        {
            const MessageIdentifier& identifier = m_MessageIdentifiers[static_cast<std::size_t>(message)];
            const bool own = entry.HasHandler(message);
            const bool catchAll =
                entry.catchAllHandler != nullptr && (identifier.options & MessageOption::ScriptVisible) != 0;
            // A class's own or inherited handler goes before the catch-all, which takes
            // script-visible messages only.
            if (!own && !catchAll)
                continue;
            // Null skips the type check: a catch-all serves messages of any parameter type, and a
            // handler may be registered without one.
            const char* registeredType = own ? entry.parameterTypes[static_cast<std::size_t>(message)] : nullptr;
            if (registeredType != nullptr && !MessageTypeNamesEqual(registeredType, identifier.parameterClassName))
            {
                ErrorStringAtLine(FormatString("The message: %s in the class with classID: %d uses a parameter type "
                                               "that is different from the messages parameter type.",
                                               identifier.messageName, classID),
                                  148);
                // The entry stays null, so the message is dropped for this class and does not fall
                // back to the catch-all.
                continue;
            }
            // All classes of one message lie next to each other: with 3 classes, class 1 and
            // message 2 give 1 + 2 * 3 = 7.
            const std::size_t bit = static_cast<std::size_t>(classID) + static_cast<std::size_t>(message) * classes;
            m_SupportedMessages.Set(bit);
            m_Dispatch[bit] = own ? entry.handlers[static_cast<std::size_t>(message)] : entry.catchAllHandler;
        }
    }

    // Callbacks must be registered before this point; later ones do not reach the tables just
    // built.
    m_Registrations.clear();
}

void MessageHandler::SetMessageEnabled(int classID, int messageID, bool enabled)
{
    // The unsigned casts fold both bounds into one test: -1 becomes a huge number and is refused.
    if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) ||
        static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount))
        return;
    const std::size_t bit =
        static_cast<std::size_t>(classID) + static_cast<std::size_t>(messageID) * static_cast<std::size_t>(m_ClassCount);
    const ClassMessageHandlers& entry = m_ClassHandlers[static_cast<std::size_t>(classID)];
    const MessageIdentifier& identifier = m_MessageIdentifiers[static_cast<std::size_t>(messageID)];
    // Disabling, or enabling without a handler, leaves null here, so the bit and the callback
    // below always agree.
    MessageCallback callback = nullptr;
    if (enabled)
    {
        if (entry.HasHandler(messageID))
            callback = entry.handlers[static_cast<std::size_t>(messageID)];
        else if (entry.catchAllHandler != nullptr && (identifier.options & MessageOption::ScriptVisible) != 0)
            callback = entry.catchAllHandler;
    }
    m_SupportedMessages.Set(bit, callback != nullptr);
    m_Dispatch[bit] = callback;
}

bool MessageHandler::CanHandle(Object* receiver, int classID, int messageID) const
{
    if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) ||
        static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount))
        return false;
    const bool scriptVisible =
        (m_MessageIdentifiers[static_cast<std::size_t>(messageID)].options & MessageOption::ScriptVisible) != 0;
    // Reads the merged handlers and not m_Dispatch, so SetMessageEnabled has no effect on this
    // answer.
    return m_ClassHandlers[static_cast<std::size_t>(classID)].CanHandle(receiver, messageID, scriptVisible);
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    // No range check here or in the two getters below: the ID must be one that NumberMessages
    // handed out.
    return m_MessageIdentifiers[static_cast<std::size_t>(messageID)].messageName;
}

const char* MessageHandler::GetMessageParameterType(int messageID) const
{
    return m_MessageIdentifiers[static_cast<std::size_t>(messageID)].parameterClassName;
}

MessageIdentifier MessageHandler::GetMessageIdentifier(int messageID) const
{
    return m_MessageIdentifiers[static_cast<std::size_t>(messageID)];
}

int MessageHandler::MessageNameToID(const std::string& name) const
{
    auto found = m_MessageNameToIndex.find(name);
    return found == m_MessageNameToIndex.end() ? -1 : found->second;
}

MessageHandler& GetMessageHandler()
{
    // Never destroyed: objects torn down at exit may still send.
    static MessageHandler* handler = new MessageHandler();
    return *handler;
}

void InitializeMessageNumbers()
{
    GetMessageHandler().NumberMessages();
}

void RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageCallback handler,
                             const char* parameterType)
{
    GetMessageHandler().RegisterMessageCallback(classID, message, handler, parameterType);
}

void RegisterAllMessagesCallback(int classID, MessageCallback handler, CanHandleMessageCallback canHandle)
{
    GetMessageHandler().RegisterAllMessagesCallback(classID, handler, canHandle);
}

void InitializeMessageHandlers()
{
    GetMessageHandler().InitializeTables();
}

void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data)
{
    if (object == nullptr)
        return;
    // A class without a callback for the message gets null, and the message is silently dropped.
    // The callback receives the caller's own data by reference, so its changes are visible after
    // the send.
    if (MessageCallback callback = GetMessageHandler().GetDispatchCallback(object->GetClassID(), message.messageID))
        callback(object, message.messageID, data);
}
