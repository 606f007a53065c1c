#pragma once
// Message dispatch: per class, one handler per message number (inherited from base
// classes) and a class-by-message support bit matrix, so that sending a message to an
// object is one bit test and one indirect call.

#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class Object;

// The argument sent with a message: the parameter type text (the identifier's) and a
// pointer-sized value (an int, a float's bits, a bool, or an object pointer).
struct MessageData
{
    const char* type = nullptr;
    std::intptr_t data = 0;

    MessageData() = default;
    MessageData(const char* typeName, std::intptr_t value) : type(typeName), data(value) {}

    template <class T>
    static MessageData Of(T value, const char* typeName)
    {
        MessageData result;
        result.type = typeName;
        if constexpr (std::is_pointer_v<T>)
            result.data = reinterpret_cast<std::intptr_t>(value);
        else if constexpr (std::is_same_v<T, float>)
        {
            std::int32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            result.data = bits;
        }
        else
            result.data = static_cast<std::intptr_t>(value);
        return result;
    }

    template <class T>
    T GetData() const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(data);
        else if constexpr (std::is_same_v<T, float>)
        {
            const std::int32_t bits = static_cast<std::int32_t>(data);
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            return value;
        }
        else if constexpr (std::is_same_v<T, bool>)
            return data != 0;
        else
            return static_cast<T>(data);
    }
};

// A handler receives the object, the message number and the argument.
typedef void (*MessageCallback)(Object* receiver, int messageID, MessageData& data);
// Whether this particular object really handles the message through its catch-all
// handler (a script component whose script has the method).
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageID, MessageData& data);

struct ClassMessageHandlers
{
    // Indexed by message number; null where the class has no handler.
    std::vector<MessageCallback> handlers;
    std::vector<const char*> parameterTypes;
    MessageCallback catchAllHandler = nullptr;
    CanHandleMessageCallback canHandle = nullptr;

    bool HasHandler(int messageID) const
    {
        return messageID >= 0 && static_cast<std::size_t>(messageID) < handlers.size() &&
               handlers[static_cast<std::size_t>(messageID)] != nullptr;
    }
    // The class's own handler, or the catch-all handler for a script-visible message
    // whose test accepts the object.
    bool CanHandle(Object* object, int messageID, bool scriptVisible) const;
};

// The handlers of one message by class ID, for a send that visits many objects.
struct MessageDispatchRow
{
    const MessageCallback* callbacks;
    unsigned classCount;

    // Null where the class does not handle the message, or is outside the tables.
    MessageCallback Get(int classID) const
    {
        return static_cast<unsigned>(classID) < classCount ? callbacks[static_cast<unsigned>(classID)] : nullptr;
    }
};

class MessageHandler
{
public:
    // Numbers the declared messages that are not notifications in byte-wise name order.
    void NumberMessages();
    void RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageCallback handler,
                                 const char* parameterType);
    void RegisterAllMessagesCallback(int classID, MessageCallback handler, CanHandleMessageCallback canHandle);
    // Merges base-class handlers into derived classes, fills the support bits and
    // discards the registrations.
    void InitializeTables();

    // Whether objects of the class handle the message. Class IDs may come from data, so
    // any ID outside the tables simply does not handle anything.
    bool HasMessageCallback(int classID, int messageID) const
    {
        if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) ||
            static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount))
            return false;
        return m_SupportedMessages.Test(static_cast<std::size_t>(classID) +
                                        static_cast<std::size_t>(messageID) * static_cast<std::size_t>(m_ClassCount));
    }

    // The handler a send calls: the class's own, else its catch-all handler; null where
    // the support bit is clear (also for IDs outside the tables). One load per component
    // on the dispatch path.
    MessageCallback GetDispatchCallback(int classID, int messageID) const
    {
        if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) ||
            static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount))
            return nullptr;
        return m_Dispatch[static_cast<std::size_t>(classID) +
                          static_cast<std::size_t>(messageID) * static_cast<std::size_t>(m_ClassCount)];
    }

    // An empty row for a message that is not numbered.
    MessageDispatchRow GetDispatchRow(int messageID) const
    {
        if (static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount))
            return MessageDispatchRow{nullptr, 0};
        return MessageDispatchRow{m_Dispatch.data() + static_cast<std::size_t>(messageID) *
                                                          static_cast<std::size_t>(m_ClassCount),
                                  static_cast<unsigned>(m_ClassCount)};
    }

    bool CanHandle(Object* receiver, int classID, int messageID) const;

    // Switches one class's handling of a message off or on: its support bit and its
    // dispatch entry. Switching on restores what the tables were built with, so a class
    // that never handled the message stays without. (The physics manager mutes
    // "OnTransformChanged" of its classes while it writes poses back.)
    void SetMessageEnabled(int classID, int messageID, bool enabled);

    const char* GetMessageName(int messageID) const;
    const char* GetMessageParameterType(int messageID) const;
    MessageIdentifier GetMessageIdentifier(int messageID) const;
    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    // -1 for a name that is not numbered.
    int MessageNameToID(const std::string& name) const;

private:
    ClassMessageHandlers& RegistrationEntry(int classID);
    void SizeRegistrations(int count);

    DynamicBitset m_SupportedMessages;
    std::vector<MessageCallback> m_Dispatch;
    std::vector<ClassMessageHandlers> m_ClassHandlers;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_MessageIdentifiers;
    std::map<std::string, int> m_MessageNameToIndex;

    std::vector<ClassMessageHandlers> m_Registrations;
    int m_HighestComponentClassID = -2;
};

MessageHandler& GetMessageHandler();

void InitializeMessageNumbers();
void RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageCallback handler,
                             const char* parameterType);
void RegisterAllMessagesCallback(int classID, MessageCallback handler, CanHandleMessageCallback canHandle);
void InitializeMessageHandlers();

// Delivers to one object when its class handles the message.
void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data);

// The parameter type text a handler declares for its argument type.
template <class T>
struct MessageParameterTypeName
{
    static const char* Get()
    {
        if constexpr (std::is_same_v<T, int>)
            return "int";
        else if constexpr (std::is_same_v<T, float>)
            return "float";
        else if constexpr (std::is_same_v<T, bool>)
            return "bool";
        else
            return std::remove_pointer_t<T>::GetTypeNameStatic();
    }
};

// Adapters from member functions to handlers: the method takes nothing, or the
// argument converted to its own parameter type.
template <class T, void (T::*Method)()>
void MessageMethodAdapter(Object* receiver, int, MessageData&)
{
    (static_cast<T*>(receiver)->*Method)();
}

template <class T, class Parameter, void (T::*Method)(Parameter)>
void MessageMethodAdapterWithParameter(Object* receiver, int, MessageData& data)
{
    (static_cast<T*>(receiver)->*Method)(data.GetData<Parameter>());
}

// In a class's initialise hook: register a method as the class's handler.
#define REGISTER_MESSAGE_VOID(CLASS, MESSAGE, METHOD) \
    RegisterMessageCallback(CLASS::GetClassIDStatic(), MESSAGE, &MessageMethodAdapter<CLASS, &CLASS::METHOD>, nullptr)
#define REGISTER_MESSAGE(CLASS, MESSAGE, METHOD, PARAMETER)                                                        \
    RegisterMessageCallback(CLASS::GetClassIDStatic(), MESSAGE,                                                    \
                            &MessageMethodAdapterWithParameter<CLASS, PARAMETER, &CLASS::METHOD>,                 \
                            MessageParameterTypeName<PARAMETER>::Get())
