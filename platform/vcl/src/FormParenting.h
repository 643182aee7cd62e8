// How the form loader puts a loaded control on its enclosing control.
// The loader only knows components; the controls' unit sets this hook (from
// a static initialiser) to make a TControl child of a TWinControl, and
// leaves it null in programs without controls, where nothing is parented.
#ifndef VCL_SRC_FORMPARENTING_H
#define VCL_SRC_FORMPARENTING_H

class TComponent;

// Called once per loaded child, after it is named and before its stored
// properties are applied, so positions are taken relative to the parent.
extern void (*gSetParentHook)(TComponent* child, TComponent* parent);

#endif
