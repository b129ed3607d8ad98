// The first rows of the stage action table: an area's ground (its stage mesh in the collision
// world, passable or solid as the camera moves from floor to floor), its background model drawn
// around the camera, and the fog and lights an element sets for the current area.
#pragma once
#include "game/stage/stage_object.h"

class CActGround : public CStageObject {
 public:
  CActGround(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~CActGround() override;
  void Main() override;
  u32 GetPassState() const { return _ag_pass; }

 private:
  u32 _ag_pass = 0;
};

class CFbackGround : public CStageObject {
 public:
  CFbackGround(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~CFbackGround() override;
  void Draw() override;
};

void factGround(TlTask* parent, MapArrange* arrange, MapElement* element);
void fbackGround(TlTask* parent, MapArrange* arrange, MapElement* element);
// Fog colour (values 0 to 2, low bytes) and near, far, min, max (values 3 to 6, floats) of the
// current area; fewer than seven values change nothing.
void fenvFog(TlTask* parent, MapArrange* arrange, MapElement* element);
// Ambient colour (values 0 to 2) at intensity 1 for the current area; fewer than three: nothing.
void fenvLightAmbient(TlTask* parent, MapArrange* arrange, MapElement* element);
// Parallel light colour (values 0 to 2) along the element's rotation; fewer than three: nothing.
void fenvLightParallel(TlTask* parent, MapArrange* arrange, MapElement* element);
