select * from V_SHOUKUAN where FInterID=0
