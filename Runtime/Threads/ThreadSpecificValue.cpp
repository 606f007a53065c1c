/*
 * Keeps one pointer per thread under a pthread key created without a destructor, so a thread that
 * ends does not free what its pointer refers to.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include "Runtime/Utilities/LogAssert.h"

ThreadSpecificValue::ThreadSpecificValue() : m_TLSKey(), m_Valid(false)
{
    m_Valid = pthread_key_create(&m_TLSKey, nullptr) == 0;
    if (!m_Valid)
        ErrorStringAtLine("m_TLSKey == TLS_OUT_OF_INDEXES", 10);
}

ThreadSpecificValue::~ThreadSpecificValue()
{
    Free();
}

void ThreadSpecificValue::Free()
{
    if (!m_Valid)
        return;
    pthread_key_delete(m_TLSKey);
    // Makes a second Free, such as the destructor's, do nothing.
    m_Valid = false;
}

void* ThreadSpecificValue::Get() const
{
    return m_Valid ? pthread_getspecific(m_TLSKey) : nullptr;
}

void ThreadSpecificValue::Set(void* value)
{
    if (m_Valid)
        pthread_setspecific(m_TLSKey, value);
}
