#include "OutputStage.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

TEST (OutputStage, TheMixInBatchesGivesTheMixOfOneSampleAtATimeBitForBit)
{
    // Echoes quiet and past full scale (the limiter's knee), gains from
    // silent to a boost, over lengths that leave a few samples past the
    // last whole batch; every instruction set this processor has.
    const struct
    {
        float wetGain, dryGain, gain, echoLevel;
    } cases[] = { { 0.3f, 0.95f, 1.0f, 0.5f }, { 3.3f, 0.0f, 2.0f, 1.2f }, { 1.0f, 0.7071f, 0.0631f, 4.0f }, { 0.0f, 1.0f, 0.0f, 1.0f } };

    juce::Random random (3);
    for (auto level : { kasmo::VectorLevel::baseline, kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512 })
    {
        if (! kasmo::WideVectors::has (level))
            continue;

        for (const auto& c : cases)
            for (auto length : { 1, 15, 16, 37, 512 })
            {
                std::vector<float> echoes ((size_t) length), dry ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    echoes[(size_t) i] = c.echoLevel * (2.0f * random.nextFloat() - 1.0f);
                    dry[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                }

                auto expected = echoes;
                kasmo::OutputStage::mixOneByOne (expected.data(), dry.data(), length, c.wetGain, c.dryGain, c.gain);
                kasmo::OutputStage::mix (level, echoes.data(), dry.data(), length, c.wetGain, c.dryGain, c.gain);
                for (size_t i = 0; i < echoes.size(); ++i)
                    ASSERT_EQ (echoes[i], expected[i]) << kasmo::WideVectors::nameOf (level) << ", " << length << " samples, " << i;
            }
    }
}
