#pragma once
// What the stand-in Direct3D 9 device saw: calls per method, setter calls that changed
// nothing, a bounded log of recent calls, validation failures as the debug runtime would
// report them, per-draw records when asked for, and failures to inject into later calls.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// One draw as the device saw it.
struct StandInDrawRecord
{
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    bool indexed = false;
    std::int32_t baseVertex = 0;
    UINT minIndex = 0;
    UINT vertexCount = 0;
    UINT start = 0;
    UINT primitiveCount = 0;
    UINT stride = 0;
    // Drawn from memory rather than from buffers.
    bool userPointer = false;
    const void* vertexShader = nullptr;
    const void* pixelShader = nullptr;
    std::vector<D3DVERTEXELEMENT9> declaration;
    // The indices the draw read, as they were in the index buffer.
    std::vector<std::uint16_t> indices;
    // The vertex bytes of stream 0 from its offset (from memory: the vertices drawn).
    std::vector<std::uint8_t> vertices;
    // The shader constants in force: vertex floats with the registers ever set, vertex
    // integers and pixel floats.
    std::vector<std::array<float, 4>> vertexConstants;
    std::vector<bool> vertexConstantsSet;
    std::array<std::array<int, 4>, 16> vertexIntegers = {};
    std::vector<std::array<float, 4>> pixelConstants;
};

// "state N": the detail of an unchanged render, stage or sampler state.
std::string StateNumberText(unsigned state);

class StandInRecorder
{
public:
    static constexpr std::size_t kLogLength = 256;

    void CountCall(const char* method);
    // A setter whose value equals what the device already holds; with a detail (which
    // transform, which registers), also counted under "method detail" among the items.
    void CountUnchanged(const char* method);
    void CountUnchanged(const char* method, const std::string& detail);
    // Reports "d3d stand-in: <text>" to the console and counts it.
    void ValidationError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int GetCalls(const std::string& method) const;
    int GetUnchangedCalls(const std::string& method) const;
    const std::map<std::string, int>& GetCallsByMethod() const { return m_Calls; }
    // Unchanged calls by method, or by method and detail where the setter names one.
    const std::map<std::string, int>& GetUnchangedItems() const { return m_UnchangedItems; }
    int GetTotalCalls() const { return m_TotalCalls; }
    int GetValidationErrors() const { return m_ValidationErrors; }
    const std::vector<std::string>& GetValidationMessages() const { return m_ValidationMessages; }
    // The newest kLogLength calls, oldest first.
    const std::deque<std::string>& GetCallLog() const { return m_CallLog; }
    void ClearCounts();
    // Forgets the refused calls so far (a test that provoked them on purpose).
    void ClearValidationErrors()
    {
        m_ValidationErrors = 0;
        m_ValidationMessages.clear();
    }

    bool recordDraws = false;
    std::vector<StandInDrawRecord> draws;

    // Failure injection: the next n creations of resources fail with out-of-memory (after
    // creationsBeforeFailure more succeed), the next n locks with an invalid call.
    int failCreations = 0;
    int creationsBeforeFailure = 0;
    int failLocks = 0;
    // Every event query issued from now on answers S_FALSE to this many polls first.
    int queryPendingPolls = 0;
    // Results the next calls of Present, TestCooperativeLevel and Reset give, in order,
    // before the device answers for itself. A Present answering D3DERR_DEVICELOST loses
    // the device; a lost device answers TestCooperativeLevel with D3DERR_DEVICENOTRESET.
    std::deque<HRESULT> presentResults;
    std::deque<HRESULT> cooperativeLevelResults;
    std::deque<HRESULT> resetResults;
    // Consumes one pending injected failure of the kind.
    bool TakeCreationFailure();
    bool TakeLockFailure();

private:
    std::map<std::string, int> m_Calls;
    std::map<std::string, int> m_Unchanged;
    std::map<std::string, int> m_UnchangedItems;
    std::deque<std::string> m_CallLog;
    std::vector<std::string> m_ValidationMessages;
    int m_TotalCalls = 0;
    int m_ValidationErrors = 0;
};
