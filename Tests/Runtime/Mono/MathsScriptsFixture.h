#pragma once
// The maths scripts in a script domain of their own, the engine's value types
// as plain float arrays of the same layout, and the double-precision vector
// helpers the tests compute their expected values with.

#include "Runtime/Mono/ManagedLayouts.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

template <std::size_t N>
using FloatValue = std::array<float, N>;
template <std::size_t N>
using Exact = std::array<double, N>;

template <std::size_t N>
Exact<N> ToExact(const FloatValue<N>& value)
{
    Exact<N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = value[i];
    return result;
}

template <std::size_t N>
FloatValue<N> ToFloat(const Exact<N>& value)
{
    FloatValue<N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = static_cast<float>(value[i]);
    return result;
}

template <std::size_t N>
double Dot(const Exact<N>& a, const Exact<N>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < N; ++i)
        sum += a[i] * b[i];
    return sum;
}

template <std::size_t N>
double Length(const Exact<N>& a)
{
    return std::sqrt(Dot(a, a));
}

template <std::size_t N>
Exact<N> Scaled(const Exact<N>& a, double s)
{
    Exact<N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = a[i] * s;
    return result;
}

// a + b * s.
template <std::size_t N>
Exact<N> AddScaled(const Exact<N>& a, const Exact<N>& b, double s)
{
    Exact<N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = a[i] + b[i] * s;
    return result;
}

// Vectors of length 1e-5 or less have no direction and normalise to zero.
template <std::size_t N>
Exact<N> Normalised(const Exact<N>& a)
{
    double length = Length(a);
    return length > 1e-5 ? Scaled(a, 1.0 / length) : Exact<N>{};
}

inline Exact<3> Cross(const Exact<3>& a, const Exact<3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

constexpr double kPi = 3.14159265358979323846;

// Float arithmetic on inputs below 10 stays within this (absolute plus
// relative) of the double-precision result.
constexpr double kTolerance = 1e-5;

// Each component within absolute plus relative tolerance of the expected one.
template <std::size_t N>
testing::AssertionResult Near(const FloatValue<N>& actual, const Exact<N>& expected, double tolerance)
{
    for (std::size_t i = 0; i < N; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance * (1.0 + std::fabs(expected[i]))))
            return testing::AssertionFailure()
                   << "component " << i << " is " << actual[i] << ", expected " << expected[i];
    return testing::AssertionSuccess();
}

class MathsScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/MathsScripts.dll"});
    }

    MonoObject* Invoke(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "MathsScripts", className, method, arguments);
    }

    // The boxed value-type result of a script method, as T of the same layout.
    template <class T>
    T Result(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        MonoObject* result = Invoke(className, method, arguments);
        EXPECT_NE(result, nullptr) << className << "." << method;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }

    std::vector<float> FloatArray(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Invoke(className, method, arguments));
        const float* elements = array != nullptr ? ScriptArrayElements<float>(array) : nullptr;
        return elements != nullptr ? std::vector<float>(elements, elements + ScriptArrayCount(array))
                                   : std::vector<float>();
    }
};
