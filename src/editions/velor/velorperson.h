#pragma once

class VelorKit;

// The person values of a kit as the stages use them, read once per run.
struct VelorPerson
{
    bool male = true;
    int weightKg = 0;
    int ageYears = 0;
    int heightCm = 0;
    double restingHr = 0.0;
    double maximumHr = 0.0;

    static VelorPerson fromKit(VelorKit &kit);
};
