select * from picuslink where FItemID in(0)
