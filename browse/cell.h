// FCCell: names one cell of the score, one measure of one staff, while the browser handles it.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"

class FCCell : public __FCBase {
 public:
  FCCell(int32_t measure, int32_t staff) : measure(measure), staff(staff) {}

  const char* ClassName() const override;

  const int32_t measure;
  const int32_t staff;  // as FX_SlotToInst gave it for the cell's slot
};
