#pragma once
// The binding files' registrars, called by start-up in a fixed order after the root
// domain exists and before any managed code of the game runs. Each registers its family's
// calls with the runtime's internal-call registration, in table order.

#include <span>

typedef void (*InternalCallRegistrar)();

struct InternalCallRegistrarEntry
{
    const char* name;
    InternalCallRegistrar registrar;
};

// Base classes, animations, graphics, GUI, GUI utility, gizmos and events, maths,
// networking, physics, text assets, terrain, utilities.
std::span<const InternalCallRegistrarEntry> GetInternalCallRegistrars();

// The process-wide list that the binding tables' static initialisers append to. Start-up
// does not read it; StopManagedRuntime frees it.
void AddInternalCallRegistrar(InternalCallRegistrar registrar);
void FreeAddedInternalCallRegistrars();
