#pragma once
// What the physics benchmarks build beside the engine's kit to measure it against: a Bullet
// world of its own with the default collision set-up and the sequential-impulse solver,
// owning its bodies and constraints (taken out of the world before they go), and the
// timing loop that builds a scene untimed and times its steps.

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

class RawBulletWorld
{
public:
    RawBulletWorld(float gravity, int solverIterations)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration)
    {
        m_World.setGravity(btVector3(0, gravity, 0));
        m_World.getSolverInfo().m_numIterations = solverIterations;
    }

    ~RawBulletWorld()
    {
        for (auto& constraint : m_Constraints)
            m_World.removeConstraint(constraint.get());
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }

    RawBulletWorld(const RawBulletWorld&) = delete;
    RawBulletWorld& operator=(const RawBulletWorld&) = delete;

    btDiscreteDynamicsWorld& World() { return m_World; }
    const std::vector<std::unique_ptr<btRigidBody>>& Bodies() const { return m_Bodies; }

    btRigidBody& AddBody(const btRigidBody::btRigidBodyConstructionInfo& info)
    {
        m_Bodies.push_back(std::make_unique<btRigidBody>(info));
        m_World.addRigidBody(m_Bodies.back().get());
        return *m_Bodies.back();
    }

    // The constraint joins the world with collisions between its two bodies switched off.
    template <class Constraint>
    Constraint& AddConstraint(std::unique_ptr<Constraint> constraint)
    {
        Constraint& added = *constraint;
        m_Constraints.push_back(std::move(constraint));
        m_World.addConstraint(&added, true);
        return added;
    }

    void Step(float dt) { m_World.stepSimulation(dt, 0); }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> m_Constraints;
};

// One iteration builds a new scene untimed, times its first steps and takes it down
// untimed; the engine's scenes and the raw ones share it.
template <class Scene>
void TimeFirstSteps(benchmark::State& state, int steps)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        for (int step = 0; step < steps; ++step)
            scene->Step();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
